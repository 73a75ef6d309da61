* A number appended to a long text: the operator's type conflict, the text as it was.
s := REPLICATE("t", 100)
s := s + "u"
s := s + 1
