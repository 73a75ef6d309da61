VOKREPORT
P|40|0|1
T|Sales by city
G|CITY|City
C|6|0|N|Name|NAME
C|8|2|Y|Amount|AMOUNT
C|4|0|Y|Qty|QTY
C|8|0|N|Born|BORN
