# The preprocessor on a table of inputs: output line for line, or the error.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();
use lib $FindBin::RealBin;
use TestFiles qw(spew);

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
my $dorn = "$lib/bin/dorn";
my $dir = tempdir(CLEANUP => 1);

sub slurp { my ($p) = @_; open(my $f, '<', $p) or return ''; local $/; my $s = <$f>; close $f; return $s // ''; }

# Included files used by the cases below.
spew("$dir/macros.inc", "# colour macros\n#define RED 1 0 0\n#define RGBIN(r,g,b) rgb { r g b \"color(%g, %g, %g)\" }\n\n");
spew("$dir/text.inc", "size 40 30\ncolor 0.2 0.2 0.2\n");
mkdir "$dir/sub";
spew("$dir/sub/inner.inc", "#define INNER yes\n");
spew("$dir/self.inc", "#include \"self.inc\"\n");

# name, input, expected output or qr/error/
my @cases = (
    [ 'plain text passes unchanged', "a b\n  c\n", "a b\n  c\n" ],
    [ 'comments pass, directives become empty lines', "# comment\n#define X 1\nX\n", "# comment\n\n1\n" ],
    [ 'whole words only', "#define X 1\nX XX X_ x X2 (X)\n", "\n1 XX X_ x X2 (1)\n" ],
    [ 'not inside double quotes', "#define X 1\n\"X\" X \"a\\\"X\"\n", "\n\"X\" 1 \"a\\\"X\"\n" ],
    [ 'not after a comment mark', "#define X 1\nX # X\n", "\n1 # X\n" ],
    [ 'function-like macro', "#define F(a,b) [b a]\nF(1, two)\n", "\n[two 1]\n" ],
    [ 'nested call arguments', "#define F(a) <a>\n#define G(x,y) x+y\nF(G(1,2))\n", "\n\n<1+2>\n" ],
    [ 'function-like name without call stays', "#define F(a) <a>\nF + F()\n", "\nF + <>\n" ],
    [ 'macro using a macro', "#define A B\n#define B 2\nA\n", "\n\n2\n" ],
    [ 'self reference stops', "#define A A+1\nA\n", "\nA+1\n" ],
    [ 'undef', "#define X 1\n#undef X\nX\n", "\n\nX\n" ],
    [ 'ifdef taken, else skipped', "#define ON\n#ifdef ON\nyes\n#else\nno\n#endif\n", "\n\nyes\n\n\n\n" ],
    [ 'ifndef', "#ifndef ON\nyes\n#else\nno\n#endif\n", "\nyes\n\n\n\n" ],
    [ 'nested conditions', "#ifdef A\n#ifdef B\nx\n#else\ny\n#endif\n#else\nz\n#endif\n", "\n\n\n\n\n\n\nz\n\n" ],
    [ 'define in a skipped branch does nothing', "#ifdef NO\n#define X 1\n#endif\nX\n", "\n\n\nX\n" ],
    [ 'error in a skipped branch does nothing', "#ifdef NO\n#error never\n#endif\nok\n", "\n\n\nok\n" ],
    [ 'include of definitions keeps line numbers', "#include \"macros.inc\"\ninput c {\nRGBIN(0.5, 0.5, 1)\n}\nRED\n",
      "\ninput c {\nrgb { 0.5 0.5 1 \"color(%g, %g, %g)\" }\n}\n1 0 0\n" ],
    [ 'include of text lines puts them in place', "first\n#include \"text.inc\"\nlast\n", "first\nsize 40 30\ncolor 0.2 0.2 0.2\nlast\n" ],
    [ 'include with angle brackets and a folder', "#include <sub/inner.inc>\nINNER\n", "\nyes\n" ],
    [ 'indented directive', "  #define X 1\nX\n", "\n1\n" ],
    [ 'a blank after # makes a comment', "# include the shared macros\n# else: nothing\n# error texts\n", "# include the shared macros\n# else: nothing\n# error texts\n" ],
    [ 'CR LF input gives LF lines', "#define X 1\r\nX\r\n", "\n1\n" ],
    [ 'error directive', "ok\n#error broken definition\n", undef, qr/^dorn: .*:2: #error broken definition$/m ],
    [ 'missing endif', "a\n#ifdef X\nb\n", undef, qr/:2: #ifdef without #endif/ ],
    [ 'endif without ifdef', "#endif\n", undef, qr/:1: #endif without #ifdef/ ],
    [ 'else without ifdef', "x\n#else\n", undef, qr/:2: #else without #ifdef/ ],
    [ 'second else', "#ifdef X\n#else\n#else\n#endif\n", undef, qr/:3: second #else/ ],
    [ 'missing include file', "#include \"nowhere.inc\"\n", undef, qr/:1: #include: file nowhere.inc not found/ ],
    [ 'include of itself', "#include \"self.inc\"\n", undef, qr/nested too deeply/ ],
    [ 'unsupported #if', "#if 1\n#endif\n", undef, qr/:1: #if is not supported/ ],
    [ 'wrong argument count', "#define F(a,b) a\nF(1)\n", undef, qr/:2: macro F takes 2 arguments, 1 given/ ],
    [ 'call not closed on its line', "#define F(a) a\nF(1,\n2)\n", undef, qr/:2: call of macro F is not closed/ ],
    [ 'bad macro name', "#define 9x 1\n", undef, qr/:1: #define needs a macro name/ ],
);

my $n = 0;
for my $c (@cases) {
    my ($name, $input, $want, $err) = @$c;
    my $file = "$dir/case" . $n++;
    spew($file, $input);
    system("$^X $dorn $file > $file.out 2> $file.err");
    my $code = $? >> 8;
    if (defined $want) {
        is($code, 0, "$name: exit 0") or diag(slurp("$file.err"));
        is(slurp("$file.out"), $want, "$name: output");
        my $lines = () = $input =~ /\n/g;
        my $outl = () = $want =~ /\n/g;
        is($outl, $lines, "$name: one output line per input line") unless $input =~ /text\.inc/;
    } else {
        is($code, 1, "$name: exit 1");
        like(slurp("$file.err"), $err, "$name: message");
        is(slurp("$file.out"), '', "$name: no output");
    }
}

# usage and unreadable file
system("$^X $dorn 2>/dev/null");
is($? >> 8, 2, 'no argument: exit 2');
system("$^X $dorn $dir/missing 2>/dev/null >/dev/null");
is($? >> 8, 1, 'missing file: exit 1');

done_testing();
