# Array element loops: 200 rounds of 10,000 element stores and 10,000 element loads.
def main():
    size = 10000
    a = [None] * size
    s = 0
    for r in range(1, 201):
        for i in range(size):
            a[i] = i + 1 + r
        for i in range(size):
            s = s + a[i]
    print(s)


main()
