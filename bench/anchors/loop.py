# A counting loop over locals: n = n + i for i from 1 to 20,000,000.
def main():
    n = 0
    for i in range(1, 20000001):
        n = n + i
    print(n)


main()
