# Texts: 200,000 one-character appends to a text, then a one-character scan over it.
def main():
    t = ""
    for i in range(1, 200001):
        t = t + chr(65 + i % 26)
    n = 0
    for i in range(len(t)):
        if t[i:i + 1] == "A":
            n = n + 1
    print(len(t), n)


main()
