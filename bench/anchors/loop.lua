-- A counting loop over locals: n = n + i for i from 1 to 20,000,000.
local n = 0
for i = 1, 20000000 do
  n = n + i
end
print(n)
