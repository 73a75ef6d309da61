* Appends that outgrow the arena: the text grows with room to spare while there is room,
* then in blocks of its own size, and stops with the memory error when none is left.
s := REPLICATE("m", 1000)
DO WHILE .T.
   s := s + REPLICATE("n", 1000)
ENDDO
