# Small file helpers shared by the library's tool tests.
package TestFiles;
use strict;
use warnings;
use Exporter 'import';
our @EXPORT_OK = qw(slurp spew names);

# The whole file, or undef when it cannot be read.
sub slurp { my ($p) = @_; open(my $f, '<', $p) or return undef; local $/; my $s = <$f>; close $f; return $s; }
# Writes the text as the whole file; dies when it cannot.
sub spew { my ($p, $s) = @_; open(my $f, '>', $p) or die "$p: $!"; print $f $s; close $f; }
# The names in a folder, sorted.
sub names { my ($d) = @_; opendir(my $h, $d) or return (); my @n = sort grep { !/^\.\.?\z/ } readdir $h; closedir $h; return @n; }

1;
