-- Array element loops: 200 rounds of 10,000 element stores and 10,000 element loads.
local size = 10000
local a = {}
for i = 1, size do
  a[i] = false
end
local s = 0
for r = 1, 200 do
  for i = 1, size do
    a[i] = i + r
  end
  for i = 1, size do
    s = s + a[i]
  end
end
print(s)
