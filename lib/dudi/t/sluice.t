# The code filter: passes well-formed generated code and writes the source;
# refuses one broken case per check with the line of the code file.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();
use lib $FindBin::RealBin;
use TestFiles qw(slurp spew);

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
my $dir = tempdir(CLEANUP => 1);
$ENV{BRND_LIB} = $lib;


# Runs the filter the way the program does: through the wrapper.
sub filter {
    my ($code, $name) = @_;
    spew("$dir/codegenfile", $code);
    unlink "$dir/$name", "$dir/errors.txt";
    system($^X, "$lib/bin/tether.pl", "$dir/codegenfile", '-', "$dir/errors.txt",
        "$lib/bin/sluice", $name, "$dir/$name");
    return ($? >> 8, slurp("$dir/errors.txt") // '', slurp("$dir/$name"));
}

my $good = slurp("$FindBin::RealBin/data/marble.code");
spew("$dir/render_options", "setenv BRND_SHADER_TYPE \"surface\"\r\n");
$ENV{BRND_RENOPTS} = "$dir/render_options";

my ($code, $err, $src) = filter($good, 'marble');
is($code, 0, 'generated code of the sample passes') or diag($err);
is($err, '', 'no messages');
like($src, qr/^surface marble\(\n    float Kd = 0\.8;\n    color base = color\(1, 0\.5, 0\);\n\)$/m,
    'header takes the shader type and the arguments of the argument information');
unlike($src, qr/ArgName|EndArginfo/, 'argument information is not in the source');

spew("$dir/render_options", "setenv BRND_SHADER_TYPE \"displacement\"\r\n");
(undef, undef, $src) = filter($good, 'marble');
like($src, qr/^displacement marble\(/m, 'shader type from the render options');
$ENV{BRND_RENOPTS} = "$dir/none";
(undef, undef, $src) = filter($good, 'marble');
like($src, qr/^surface marble\(/m, 'surface without render options');

# The code Brindle generates for the sample document samples/marble.brd.
my $sample = slurp("$FindBin::RealBin/data/sample_marble.code");
spew("$dir/hintfile", "noise_1: frequency veinfreq with 3 layers gives a float\n");
($code, $err, $src) = filter($sample, 'marble');
is($code, 0, 'code of the sample document passes') or diag($err);
is($err, "sluice: hint: noise_1: frequency veinfreq with 3 layers gives a float\n", 'hints of the hint file shown');
like($src, qr/^surface marble\(\n    float Kd = 0\.8;\n    color base = color\(0\.9, 0\.85, 0\.8\);\n    float veinfreq = 4;\n\/\/ the shader arguments of the desk come first\n\)$/m,
    'three arguments in the order of the argument information');
unlink "$dir/hintfile";

# Code without arguments and without argument information of any kind.
my $bare = "Help\n{\n}\n\nEndArginfo\nshader plain(\n)\n{\n    Ci = Cs;\n}\n";
($code, $err, $src) = filter($bare, 'plain');
is($code, 0, 'shader without arguments passes') or diag($err);
like($src, qr/^surface plain\(\n\)/m, 'empty argument block kept');

# One broken case per check: the edit made to the good code, the line the
# message must name (line of the code file) and the message.
my @broken = (
    [ 'unbalanced bracket', sub { s/noise\(P \* 4\)/noise(P * 4/ }, 47, qr/'}' does not match '\(' opened on line 43/ ],
    [ 'mismatched closing bracket', sub { s/Oi = Os;/Oi = Os);/ }, 46, qr/'\)' does not match '\{' opened on line 38/ ],
    [ 'closing bracket without opening', sub { s|/\* generated \*/|) /* generated */| }, 31, qr/'\)' has no opening bracket/ ],
    [ 'unclosed block', sub { s/\}\n\z/\n/ }, 38, qr/'\{' is never closed/ ],
    [ 'unexpanded braced variable', sub { s/P \* 4/P * \${frequency}/ }, 43, qr/unexpanded variable '\$\{frequency\}'/ ],
    [ 'unexpanded plain variable', sub { s/P \* 4/P * \$freq/ }, 43, qr/unexpanded variable '\$freq'/ ],
    [ 'bracket inside a string does not count', sub { s/Oi = Os;/Oi = Os; printf("(%f", s);/ }, undef, undef ],
    [ 'bracket inside a comment does not count', sub { s|// noise_1|// noise_1 ( [ {| }, undef, undef ],
    [ 'variable used before it is declared', sub { s/Oi = Os;/Oi = Oz;/ }, 46, qr/'Oz' is used before it is declared/ ],
    [ 'variable declared after its use', sub { s/    float noise_1_out;\n//; s/(Oi = Os;)/$1\n    float noise_1_out;/ }, 42, qr/'noise_1_out' is used before it is declared/ ],
    [ 'function not declared', sub { s/dudi_bias\(0\.3/dudi_biaz(0.3/ }, 44, qr/function 'dudi_biaz' is used before it is declared/ ],
    [ 'variable out of its block', sub { s/(Oi = Os;)/{ float inner = 1; }\n    $1 Ci = inner;/ }, 47, qr/'inner' is used before it is declared/ ],
    [ 'declared twice', sub { s/(color mix_2_out;)/$1\n    float mix_2_out;/ }, 41, qr/'mix_2_out' is declared twice \(first on line 40\)/ ],
    [ 'missing semicolon', sub { s/float noise_1_out;/float noise_1_out/ }, 40, qr/expected ';' after the declaration, found 'color'/ ],
    [ 'argument without default', sub { s/shader marble\(\n\)/shader marble(\n    float x\n)/ }, 38, qr/malformed argument block: argument 'x' needs a default value/ ],
    [ 'argument without type', sub { s/shader marble\(\n\)/shader marble(\n    x = 1;\n)/ }, 37, qr/malformed argument block: expected an argument type, found 'x'/ ],
    [ 'no shader header', sub { s/shader marble\(\n\)\n\{.*\}\n//s }, 35, qr/no shader header/ ],
    [ 'wrong shader name', sub { s/shader marble/shader other/ }, 36, qr/the shader header names 'other', expected 'marble'/ ],
    [ 'argument information without its end', sub { s/EndArginfo\n// }, 30, qr/argument information: unexpected line/ ],
    [ 'argument given twice', sub { s/ArgName base/ArgName Kd/ }, 19, qr/argument 'Kd' is given twice \(first on line 6\)/ ],
    [ 'argument name not a name', sub { s/ArgName base/ArgName base colour/ }, 19, qr/argument name 'base colour' is not a valid name/ ],
    [ 'malformed default value', sub { s/color\(1, 0\.5, 0\)/color(1, 0.5 0)/ }, 27, qr/default value of argument 'base'/ ],
    [ 'argument clashing with a local', sub { s/float noise_1_out;/float Kd;/ }, 39, qr/'Kd' is declared twice/ ],
    [ 'string not closed', sub { s/Oi = Os;/Oi = "abc;/ }, 46, qr/string is not closed on its line/ ],
    [ 'comment not closed', sub { s|/\* generated \*/|/* generated| }, 31, qr/comment opened here is never closed/ ],
    [ 'stray character', sub { s/Oi = Os;/Oi = Os @ 2;/ }, 46, qr/unexpected character '\@'/ ],
    [ 'statement outside a function', sub { s/^shader/Ci = 1;\nshader/m }, 36, qr/unexpected 'Ci' outside any function/ ],
);
for my $b (@broken) {
    my ($name, $edit, $line, $msg) = @$b;
    local $_ = $good;
    $edit->();
    isnt($_, $good, "$name: case edits the code");
    my ($c, $e, $s) = filter($_, 'marble');
    if (!defined $line) {
        is($c, 0, "$name: passes") or diag($e);
        next;
    }
    is($c, 1, "$name: refused with exit 1");
    like($e, qr/^sluice: line $line: /, "$name: names line $line") or diag($e);
    like($e, $msg, "$name: message");
    ok(!defined $s, "$name: no source written");
}

# A shader name that is not a name is refused before anything is read.
($code, $err) = filter($good, 'my-shader');
is($code, 1, 'bad shader name refused');
like($err, qr/^sluice: shader name 'my-shader' is not a valid name/, 'bad shader name message');

# Usage error
system("$^X $lib/bin/sluice < /dev/null 2>/dev/null");
is($? >> 8, 2, 'missing arguments give 2');

done_testing();
