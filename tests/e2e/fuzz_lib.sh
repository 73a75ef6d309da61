# The common part of the fuzzing scripts, sourced by each: a generator of numbers from a
# fixed seed and the byte changes it chooses.
#
#   rand N          R := the next number below N (a 31-bit linear congruential generator
#                   over $seed, which the script sets first)
#   damage FILE OFFSET HOW BYTE ...
#                   changes FILE in place, one change per triple: HOW 0 puts BYTE at
#                   OFFSET, 1 a zero, 2 flips bit BYTE % 8, 3 puts 0xFF, 4 a zeroed 32-bit
#                   word, 5 cuts the file at OFFSET
rand() {
  seed=$(( (seed * 1103515245 + 12345) & 0x7FFFFFFF ))
  R=$(( (seed >> 8) % $1 ))
}

damage() {
  perl -e 'open(my $f, "+<", shift) or die; binmode $f;
    while (@ARGV) { my ($at, $how, $byte) = splice(@ARGV, 0, 3);
      if ($how == 5) { truncate($f, $at); next; }
      seek($f, $at, 0); read($f, my $old, 1); $old = length($old) ? ord($old) : 0;
      my $new = $how == 0 ? chr($byte) : $how == 1 ? "\0" : $how == 2 ? chr($old ^ (1 << ($byte % 8)))
              : $how == 3 ? "\xff" : "\0\0\0\0";
      seek($f, $at, 0); print $f $new; }' "$@"
}
