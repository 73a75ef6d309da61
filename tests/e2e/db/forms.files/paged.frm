VOKREPORT
P|30|9|0
T|Paged
T|second title line

C|5|0|N|Name|NAME
C|6|1|N|Amount|AMOUNT * 2
C|3|0|N|OK|QTY > 2
