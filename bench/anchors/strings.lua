-- Texts: 200,000 one-character appends to a text, then a one-character scan over it.
local t = ""
for i = 1, 200000 do
  t = t .. string.char(65 + i % 26)
end
local n = 0
for i = 1, #t do
  if string.sub(t, i, i) == "A" then
    n = n + 1
  end
end
print(#t, n)
