-- Procedure calls: recursive Fibonacci, Fib(25) five times (1.2 million calls).
local function fib(n)
  if n < 2 then
    return n
  end
  return fib(n - 1) + fib(n - 2)
end

local r
for _ = 1, 5 do
  r = fib(25)
end
print(r)
