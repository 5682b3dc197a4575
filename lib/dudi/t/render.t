# The renderer: shader programs translated and run on every pixel. Each
# case computes a colour in the language; the picture must show it.
use strict;
use warnings;
use Test::More;
use FindBin ();

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
unshift @INC, "$lib/bin";
require DudiRender;

# Renders a surface shader on the plane, 8 x 8 pixels; the colour of the
# pixel in the middle as bytes.
sub shade {
    my ($body, $funcs) = @_;
    my $src = ($funcs // '') . "surface t(float k = 0.5; color base = color(0.2, 0.4, 0.6);)\n{\n$body\n}\n";
    my ($sh, $err) = DudiRender::compile($src);
    return "error: $err" unless $sh;
    my $rows = DudiRender::render($sh, width => 8, height => 8, samples => 1, camera => [ 0, 0, -5 ], object => 'plane');
    return join(' ', @{ $rows->[4][4] });
}

my @cases = (
    [ 'constant colour', 'Ci = color(1, 0, 0);', '255 0 0 255' ],
    [ 'argument defaults', 'Ci = base;', '51 102 153 255' ],
    [ 'float to colour', 'Ci = k;', '128 128 128 255' ],
    [ 'arithmetic and precedence', 'Ci = color(0.1 + 0.2 * 2, 1 - 0.5 / 2, (1 + 1) * 0.1);', '128 191 51 255' ],
    [ 'colour times number', 'Ci = base * 2;', '102 204 255 255' ],
    [ 'unary minus and clamping', 'Ci = -base + 1;', '204 153 102 255' ],
    [ 'declarations and compound assignment', 'float a = 0.25, b; b = a; b += 0.25; b *= 2; Ci = color(a, b, 0);', '64 255 0 255' ],
    [ 'if and else', 'if (k > 0.4) { Ci = color(0, 1, 0); } else Ci = color(1, 0, 0);', '0 255 0 255' ],
    [ 'while with break', 'float i = 0; while (1) { i += 0.125; if (i >= 0.5) break; } Ci = i;', '128 128 128 255' ],
    [ 'for with continue', 'float s = 0; float i; for (i = 0; i < 4; i += 1) { if (i == 1) continue; s += 0.25; } Ci = s;', '191 191 191 255' ],
    [ 'ternary and logic', 'Ci = (k > 0 && !(k > 1) || 0) ? color(0, 0, 1) : color(1, 1, 1);', '0 0 255 255' ],
    [ 'components', 'color c = base; c[0] = 1; Ci = color(c[0], comp(c, 2), 0);', '255 153 0 255' ],
    [ 'functions', 'Ci = twice(k) * half(base);', '26 51 77 255', "float twice(float x) { return 2 * x; }\ncolor half(color c) { return c * 0.5; }\n" ],
    [ 'helper functions of the library', 'Ci = dudi_gain(0.5, 0.25);', '64 64 64 255', do { local $/; open(my $f, '<', "$lib/include/dudi_lib.dsl") or die; <$f> } ],
    [ 'built-ins', 'Ci = color(mix(0, 1, 0.25), clamp(2, 0, 1), smoothstep(0, 1, 0.5));', '64 255 128 255' ],
    [ 'noise lies between 0 and 1', 'float n = noise(P * 7.3); Ci = (n >= 0 && n <= 1) ? color(0, 1, 0) : color(1, 0, 0);', '0 255 0 255' ],
    [ 'vector products', 'point a = point(1, 0, 0); point b = point(0, 1, 0); Ci = color(a . b, zcomp(a ^ b), length(b));', '0 255 255 255' ],
    [ 'matrices', 'point p = transform(translate(0, 0.5, 0), point(0.25, 0, 0)); Ci = color(xcomp(p), ycomp(p), 0);', '64 128 0 255' ],
    [ 'opacity makes the picture transparent', 'Ci = color(1, 1, 1); Oi = 0;', '0 0 0 0' ],
    [ 'lighting is lit', 'Ci = diffuse(faceforward(normalize(N), I));', undef ],
);
for my $c (@cases) {
    my ($name, $body, $want, $funcs) = @$c;
    my $got = shade($body, $funcs);
    if (defined $want) { is($got, $want, $name); }
    else { like($got, qr/^(\d+) \1 \1 255$/, $name); cmp_ok((split ' ', $got)[0], '>', 40, "$name: brighter than ambient"); }
}

# Source the checker refuses is not translated.
my ($sh, $err) = DudiRender::compile("surface t() { Ci = nosuch; }\n");
ok(!$sh, 'faulty source refused');
like($err, qr/line 1: 'nosuch' is used before it is declared/, 'with the checker message');

# A written picture reads back the same.
my $rows = [ [ [ 1, 2, 3, 4 ], [ 250, 251, 252, 253 ] ], [ [ 0, 0, 0, 0 ], [ 9, 9, 9, 255 ] ] ];
my $tmp = "/tmp/dudi-render-$$.sgi";
ok(DudiRender::write_sgi($tmp, $rows), 'picture written');
my $img = DudiRender::read_sgi($tmp);
unlink $tmp;
is_deeply($img && $img->{px}, $rows, 'picture reads back, top row first');

done_testing();
