# DudiRender.pm - the renderer of the dudi library: turns checked shader
# source (see LANGUAGE.txt) into perl, shades one object seen by a camera
# and writes the picture as an SGI image.
package DudiRender;
use strict;
use warnings;
# Shaders may mix numbers and texts freely; no warning per pixel.
no warnings qw(numeric uninitialized);
use DudiTools;
use DudiSgi;

# ---------------------------------------------------------------- translation

my %GTYPE = (P => 'point', N => 'point', Ng => 'point', I => 'point', E => 'point', L => 'point',
    Cl => 'color', Ol => 'color', Cs => 'color', Os => 'color', Ci => 'color', Oi => 'color',
    s => 'float', t => 'float', u => 'float', v => 'float', du => 'float', dv => 'float', time => 'float');

{
    package DudiRender::Translator;

    sub new {
        my ($class, $toks) = @_;
        return bless { t => $toks, i => 0, scopes => [ {} ], out => '' }, $class;
    }
    sub peek { my ($s, $k) = @_; return $s->{t}[ $s->{i} + ($k // 0) ]; }
    sub is { my ($s, $v, $k) = @_; my $t = $s->peek($k); return $t && $t->[0] ne 'str' && $t->[1] eq $v; }
    sub nx { my ($s) = @_; return $s->{t}[ $s->{i}++ ]; }
    sub need { my ($s, $v) = @_; my $t = $s->nx; die "expected $v\n" unless $t && $t->[1] eq $v; return $t; }
    sub istype { my ($s, $k) = @_; my $t = $s->peek($k); return $t && $t->[0] eq 'id' && $DudiTools::TYPES{ $t->[1] }; }

    sub declare { my ($s, $name, $type) = @_; $s->{scopes}[-1]{$name} = $type; }
    sub vartype {
        my ($s, $name) = @_;
        for my $sc (reverse @{ $s->{scopes} }) { return $sc->{$name} if exists $sc->{$name}; }
        return $GTYPE{$name};
    }
    sub var {
        my ($s, $name) = @_;
        for my $sc (reverse @{ $s->{scopes} }) { return "\$v_$name" if exists $sc->{$name}; }
        return '3.14159265358979' if $name eq 'PI';
        return "\$DudiRender::G->{$name}";
    }

    sub program {
        my ($s) = @_;
        my $code = '';
        my $shader;
        while (my $t = $s->peek) {
            if ($DudiTools::SHADERKW{ $t->[1] }) { $shader = $s->shader_def; next; }
            $code .= $s->function_def;
        }
        return ($code, $shader);
    }

    sub params {
        my ($s) = @_;
        my @p;
        while (!$s->is(')')) {
            my $type = $s->nx->[1];
            push @p, [ $type, $s->nx->[1] ];
            while ($s->is(',')) {
                $s->nx;
                last if $s->istype;
                push @p, [ $type, $s->nx->[1] ];
            }
            $s->nx if $s->is(';');
        }
        $s->need(')');
        return @p;
    }

    sub function_def {
        my ($s) = @_;
        $s->nx;
        my $name = $s->nx->[1];
        $s->need('(');
        push @{ $s->{scopes} }, {};
        my @p = $s->params;
        my $code = "sub f_$name {\n";
        for my $k (0 .. $#p) {
            $s->declare($p[$k][1], $p[$k][0]);
            $code .= "my \$v_$p[$k][1] = DudiRender::conv('$p[$k][0]', \$_[$k]);\n";
        }
        $code .= $s->block(1) . "return 0;\n}\n";
        pop @{ $s->{scopes} };
        return $code;
    }

    sub shader_def {
        my ($s) = @_;
        my $kind = $s->nx->[1];
        my $name = $s->nx->[1];
        $s->need('(');
        push @{ $s->{scopes} }, {};
        my $code = "sub {\nmy (\$g) = \@_;\n";
        while (!$s->is(')')) {
            my $type = $s->nx->[1];
            my $n = $s->nx->[1];
            $s->need('=');
            my $e = $s->expr;
            $s->declare($n, $type);
            $code .= "my \$v_$n = DudiRender::conv('$type', $e);\n";
            $s->nx if $s->is(';');
        }
        $s->need(')');
        $code .= $s->block(1) . "return;\n}\n";
        pop @{ $s->{scopes} };
        return { kind => $kind, name => $name, code => $code };
    }

    sub block {
        my ($s, $same) = @_;
        $s->need('{');
        push @{ $s->{scopes} }, {} unless $same;
        my $code = '';
        $code .= $s->statement while !$s->is('}');
        $s->nx;
        pop @{ $s->{scopes} } unless $same;
        return $same ? $code : "{\n$code}\n";
    }

    sub declaration {
        my ($s) = @_;
        my $type = $s->nx->[1];
        my @parts;
        while (1) {
            my $n = $s->nx->[1];
            my $e = "DudiRender::zero('$type')";
            if ($s->is('=')) { $s->nx; $e = $s->expr; }
            $s->declare($n, $type);
            push @parts, "my \$v_$n = DudiRender::conv('$type', $e)";
            last unless $s->is(',');
            $s->nx;
        }
        return join('; ', @parts);
    }

    sub statement {
        my ($s) = @_;
        my $t = $s->peek;
        return $s->block if $s->is('{');
        if ($s->is(';')) { $s->nx; return ''; }
        if ($s->istype && !$s->is('(', 1)) {
            my $d = $s->declaration;
            $s->need(';');
            return "$d;\n";
        }
        my $w = $t->[1];
        if ($w eq 'if' || $w eq 'while') {
            $s->nx;
            $s->need('(');
            my $c = $s->expr;
            $s->need(')');
            my $body = $s->sub_statement;
            my $code = "$w (DudiRender::truth($c)) $body";
            if ($w eq 'if' && $s->is('else')) { $s->nx; $code .= ' else ' . $s->sub_statement; }
            return $code;
        }
        if ($w eq 'for') {
            $s->nx;
            $s->need('(');
            push @{ $s->{scopes} }, {};
            my $init = '';
            if (!$s->is(';')) { $init = $s->istype ? $s->declaration : $s->expr; }
            $s->need(';');
            my $c = $s->is(';') ? '1' : $s->expr;
            $s->need(';');
            my $step = $s->is(')') ? '' : $s->expr;
            $s->need(')');
            my $body = $s->sub_statement;
            pop @{ $s->{scopes} };
            return "for ($init; DudiRender::truth($c); $step) $body";
        }
        if ($w eq 'return') {
            $s->nx;
            my $e = $s->is(';') ? '0' : $s->expr;
            $s->need(';');
            return "return $e;\n";
        }
        if ($w eq 'break' || $w eq 'continue') {
            $s->nx;
            $s->need(';');
            return $w eq 'break' ? "last;\n" : "next;\n";
        }
        my $e = $s->expr;
        $s->need(';');
        return "$e;\n";
    }

    # The body of if, while and for is always a perl block.
    sub sub_statement {
        my ($s) = @_;
        my $code = $s->statement;
        return $code =~ /^\{/ ? $code : "{\n$code}\n";
    }

    my %ASSIGN = ('+=' => 'add', '-=' => 'subt', '*=' => 'mul', '/=' => 'div');

    sub expr {
        my ($s) = @_;
        my $start = $s->{i};
        my $lhs = $s->ternary;
        my $t = $s->peek;
        return $lhs unless $t && $t->[0] eq 'op' && $t->[1] =~ /^(=|\+=|-=|\*=|\/=)$/;
        my $op = $s->nx->[1];
        my $rhs = $s->expr;
        my $target = $s->{t}[$start][1];
        my $type = $s->vartype($target) // 'float';
        my $var = $s->var($target);
        if ($s->{i} > $start + 1 && $s->{t}[ $start + 1 ][1] eq '[') {
            # a[i] = e: the index expression sits between the brackets
            my ($ix) = $lhs =~ /^DudiRender::comp\(\Q$var\E, (.*)\)$/s;
            $rhs = "DudiRender::$ASSIGN{$op}($lhs, $rhs)" if $op ne '=';
            return "($var = DudiRender::setcomp($var, $ix, $rhs))";
        }
        $rhs = "DudiRender::$ASSIGN{$op}($var, $rhs)" if $op ne '=';
        return "($var = DudiRender::conv('$type', $rhs))";
    }

    sub ternary {
        my ($s) = @_;
        my $c = $s->binary(1);
        return $c unless $s->is('?');
        $s->nx;
        my $a = $s->expr;
        $s->need(':');
        my $b = $s->ternary;
        return "(DudiRender::truth($c) ? $a : $b)";
    }

    my %PREC = ('||' => 1, '&&' => 2, '==' => 3, '!=' => 3, '<' => 4, '>' => 4, '<=' => 4,
        '>=' => 4, '+' => 5, '-' => 5, '*' => 6, '/' => 6, '%' => 6, '.' => 6, '^' => 7);
    my %FN = ('+' => 'add', '-' => 'subt', '*' => 'mul', '/' => 'div', '%' => 'mod', '.' => 'dot', '^' => 'cross');

    sub binary {
        my ($s, $min) = @_;
        my $l = $s->unary;
        while (1) {
            my $t = $s->peek;
            last unless $t && $t->[0] eq 'op' && $PREC{ $t->[1] } && $PREC{ $t->[1] } >= $min;
            my $op = $s->nx->[1];
            my $r = $s->binary($PREC{$op} + 1);
            if ($FN{$op}) { $l = "DudiRender::$FN{$op}($l, $r)"; }
            elsif ($op eq '&&') { $l = "(DudiRender::truth($l) && DudiRender::truth($r) ? 1 : 0)"; }
            elsif ($op eq '||') { $l = "(DudiRender::truth($l) || DudiRender::truth($r) ? 1 : 0)"; }
            else { my $pop = $op; $l = "(DudiRender::num($l) $pop DudiRender::num($r) ? 1 : 0)"; }
        }
        return $l;
    }

    sub unary {
        my ($s) = @_;
        if ($s->is('-')) { $s->nx; return 'DudiRender::neg(' . $s->unary . ')'; }
        if ($s->is('+')) { $s->nx; return $s->unary; }
        if ($s->is('!')) { $s->nx; return '(DudiRender::truth(' . $s->unary . ') ? 0 : 1)'; }
        my $e = $s->primary;
        while ($s->is('[')) { $s->nx; my $i = $s->expr; $s->need(']'); $e = "DudiRender::comp($e, $i)"; }
        return $e;
    }

    sub primary {
        my ($s) = @_;
        my $t = $s->nx;
        if ($t->[0] eq 'num') { return $t->[1] =~ /^\./ ? "0$t->[1]" : $t->[1]; }
        if ($t->[0] eq 'str') {
            my $v = substr($t->[1], 1, -1);
            $v =~ s/\\(.)/$1/g;
            $v =~ s/(['\\])/\\$1/g;
            return "'$v'";
        }
        if ($t->[1] eq '(') { my $e = $s->expr; $s->need(')'); return "($e)"; }
        if ($s->is('(')) {
            $s->nx;
            my @a;
            if (!$s->is(')')) {
                push @a, $s->expr;
                while ($s->is(',')) { $s->nx; push @a, $s->expr; }
            }
            $s->need(')');
            my $fn = $DudiTools::TYPES{ $t->[1] } ? "DudiRender::make_$t->[1]"
                : $DudiTools::BUILTINS{ $t->[1] } ? "DudiRender::b_$t->[1]" : "f_$t->[1]";
            return "$fn(" . join(', ', @a) . ')';
        }
        return $s->var($t->[1]);
    }
}

my $serial = 0;

# Turns checked source into a shading sub. Returns (shader, undef) with
# shader a hash of kind, name and code ref, or (undef, message).
sub compile {
    my ($source) = @_;
    my $check = DudiTools::check_program($source, 1, []);
    return (undef, "line $check->{line}: $check->{error}") if $check->{error};
    my $tr = DudiRender::Translator->new($check->{toks});
    my ($funcs, $shader) = eval { $tr->program };
    return (undef, "cannot translate: $@") unless $shader;
    $serial++;
    my $perl = "package DudiRender::Shader$serial;\nuse strict;\nno warnings;\n$funcs\n$shader->{code}";
    my $sub = eval $perl;
    return (undef, "cannot translate: $@") unless ref $sub eq 'CODE';
    return ({ kind => $shader->{kind}, name => $shader->{name}, run => $sub }, undef);
}

# ---------------------------------------------------------------- values

sub zero {
    my ($type) = @_;
    return 0 if $type eq 'float';
    return [ 0, 0, 0 ] if $type eq 'color' || $type eq 'point';
    return [ 0, 0, 0, 0 ] if $type eq 'color4';
    return '' if $type eq 'string';
    return make_matrix();
}

sub conv {
    my ($type, $v) = @_;
    if ($type eq 'float') { return ref $v eq 'ARRAY' ? $v->[0] : num($v); }
    if ($type eq 'color' || $type eq 'point') {
        return ref $v eq 'ARRAY' ? [ $v->[0], $v->[1], $v->[2] // 0 ] : [ (num($v)) x 3 ];
    }
    if ($type eq 'color4') {
        return ref $v eq 'ARRAY' ? [ $v->[0], $v->[1], $v->[2] // 0, $v->[3] // 1 ] : [ (num($v)) x 3, 1 ];
    }
    if ($type eq 'string') { return ref $v ? '' : "$v"; }
    return ref $v eq 'DudiM' ? $v : make_matrix();
}

sub num {
    my ($v) = @_;
    return $v->[0] if ref $v eq 'ARRAY';
    return 0 if ref $v;
    no warnings 'numeric';
    return $v + 0;
}

sub truth { my ($v) = @_; return ref $v eq 'ARRAY' ? (grep { $_ } @$v) ? 1 : 0 : $v ? 1 : 0; }

# Component-wise operations with a number standing for all components.
sub zip {
    my ($f, $a, $b) = @_;
    my $ra = ref $a eq 'ARRAY';
    my $rb = ref $b eq 'ARRAY';
    return $f->(num($a), num($b)) unless $ra || $rb;
    my $n = $ra && $rb ? ($#$a < $#$b ? @$a : @$b) : $ra ? @$a : @$b;
    return [ map { $f->($ra ? $a->[$_] : $a, $rb ? $b->[$_] : $b) } 0 .. $n - 1 ];
}
sub each1 { my ($f, $a) = @_; return ref $a eq 'ARRAY' ? [ map { $f->($_) } @$a ] : $f->(num($a)); }

sub add { my ($a, $b) = @_; return $a + $b unless ref $a || ref $b; return zip(sub { $_[0] + $_[1] }, $a, $b); }
sub subt { my ($a, $b) = @_; return $a - $b unless ref $a || ref $b; return zip(sub { $_[0] - $_[1] }, $a, $b); }
sub div { my ($a, $b) = @_; return zip(sub { $_[1] == 0 ? 0 : $_[0] / $_[1] }, $a, $b); }
sub mod { my ($a, $b) = @_; return zip(sub { $_[1] == 0 ? 0 : $_[0] - $_[1] * POSIX::floor($_[0] / $_[1]) }, $a, $b); }
sub neg { my ($a) = @_; return each1(sub { -$_[0] }, $a); }
sub mul {
    my ($a, $b) = @_;
    return $a * $b unless ref $a || ref $b;
    if (ref $a eq 'DudiM' || ref $b eq 'DudiM') {
        return matmul($a, $b) if ref $a eq 'DudiM' && ref $b eq 'DudiM';
        return ref $a eq 'DudiM' ? apply($a, $b) : apply($b, $a);
    }
    return zip(sub { $_[0] * $_[1] }, $a, $b);
}
sub dot { my ($a, $b) = @_; my $s = 0; $a = conv('point', $a); $b = conv('point', $b); $s += $a->[$_] * $b->[$_] for 0 .. 2; return $s; }
sub cross {
    my ($a, $b) = map { conv('point', $_) } @_;
    return [ $a->[1] * $b->[2] - $a->[2] * $b->[1], $a->[2] * $b->[0] - $a->[0] * $b->[2], $a->[0] * $b->[1] - $a->[1] * $b->[0] ];
}
sub comp { my ($v, $i) = @_; return ref $v eq 'ARRAY' ? ($v->[ num($i) ] // 0) : num($v); }
sub setcomp { my ($v, $i, $x) = @_; my @c = ref $v eq 'ARRAY' ? @$v : ($v) x 3; $c[ num($i) ] = num($x); return [@c]; }

sub make_float { return num($_[0] // 0); }
sub make_string { return join('', map { ref $_ ? '' : $_ } @_); }
sub make_color { return @_ >= 3 ? [ map { num($_) } @_[ 0 .. 2 ] ] : conv('color', $_[0] // 0); }
sub make_point { return make_color(@_); }
sub make_color4 { return @_ >= 4 ? [ map { num($_) } @_[ 0 .. 3 ] ] : conv('color4', $_[0] // 0); }
sub make_matrix {
    my @m = @_ == 16 ? map { num($_) } @_ : (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    @m = map { $_ * num($_[0]) } (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) if @_ == 1;
    return bless [@m], 'DudiM';
}
sub matmul {
    my ($a, $b) = @_;
    my @r;
    for my $i (0 .. 3) { for my $j (0 .. 3) { my $s = 0; $s += $a->[ $i * 4 + $_ ] * $b->[ $_ * 4 + $j ] for 0 .. 3; push @r, $s; } }
    return bless [@r], 'DudiM';
}
# Points are row vectors: p' = p M.
sub apply {
    my ($m, $p) = @_;
    $p = conv('point', $p);
    my @r = map { $p->[0] * $m->[$_] + $p->[1] * $m->[ 4 + $_ ] + $p->[2] * $m->[ 8 + $_ ] + $m->[ 12 + $_ ] } 0 .. 3;
    my $w = $r[3] || 1;
    return [ $r[0] / $w, $r[1] / $w, $r[2] / $w ];
}

# ---------------------------------------------------------------- built-ins

our $G;          # the shading state of the current point
our %LIGHT = (pos => [ -3, 4, -6 ], color => [ 1, 1, 1 ]);
our $TEXBASE = '.';
my %TEXTURES;

use POSIX ();

sub b_sin { each1(sub { sin $_[0] }, $_[0]) }
sub b_cos { each1(sub { cos $_[0] }, $_[0]) }
sub b_tan { each1(sub { my $c = cos $_[0]; $c == 0 ? 0 : sin($_[0]) / $c }, $_[0]) }
sub b_asin { each1(sub { my $x = $_[0] > 1 ? 1 : $_[0] < -1 ? -1 : $_[0]; atan2($x, sqrt(1 - $x * $x)) }, $_[0]) }
sub b_acos { each1(sub { my $x = $_[0] > 1 ? 1 : $_[0] < -1 ? -1 : $_[0]; atan2(sqrt(1 - $x * $x), $x) }, $_[0]) }
sub b_atan { @_ > 1 ? zip(sub { atan2($_[0], $_[1]) }, @_) : each1(sub { atan2($_[0], 1) }, $_[0]) }
sub b_pow { zip(sub { $_[0] < 0 && $_[1] != int $_[1] ? 0 : $_[0] == 0 && $_[1] <= 0 ? 0 : $_[0] ** $_[1] }, @_) }
sub b_exp { each1(sub { exp $_[0] }, $_[0]) }
sub b_log { my $l = each1(sub { $_[0] > 0 ? log $_[0] : -1e30 }, $_[0]); @_ > 1 ? div($l, b_log($_[1])) : $l }
sub b_sqrt { each1(sub { $_[0] > 0 ? sqrt $_[0] : 0 }, $_[0]) }
sub b_abs { each1(sub { abs $_[0] }, $_[0]) }
sub b_sign { each1(sub { $_[0] <=> 0 }, $_[0]) }
sub b_floor { each1(sub { POSIX::floor($_[0]) }, $_[0]) }
sub b_ceil { each1(sub { POSIX::ceil($_[0]) }, $_[0]) }
sub b_round { each1(sub { POSIX::floor($_[0] + 0.5) }, $_[0]) }
sub b_mod { mod(@_) }
sub b_min { my $r = shift; $r = zip(sub { $_[0] < $_[1] ? $_[0] : $_[1] }, $r, $_) for @_; $r }
sub b_max { my $r = shift; $r = zip(sub { $_[0] > $_[1] ? $_[0] : $_[1] }, $r, $_) for @_; $r }
sub b_clamp { b_min(b_max($_[0], $_[1]), $_[2]) }
sub b_mix { add(mul($_[0], subt(1, $_[2])), mul($_[1], $_[2])) }
sub b_step { zip(sub { $_[1] < $_[0] ? 0 : 1 }, $_[0], $_[1]) }
sub b_smoothstep {
    my ($a, $b, $x) = map { num($_) } @_;
    return $x < $a ? 0 : 1 if $b <= $a;
    my $t = ($x - $a) / ($b - $a);
    $t = $t < 0 ? 0 : $t > 1 ? 1 : $t;
    return $t * $t * (3 - 2 * $t);
}

# Value noise: smooth interpolation of pseudo-random values at the corners
# of the unit lattice; 0 to 1.
sub hash3 {
    use integer;
    my ($x, $y, $z) = @_;
    my $h = ($x * 374761393 + $y * 668265263 + $z * 2147483647) & 0xffffffff;
    $h = (($h ^ ($h >> 13)) * 1274126177) & 0xffffffff;
    return (($h ^ ($h >> 16)) & 0xffff);
}
sub noise3 {
    my ($x, $y, $z) = @_;
    my ($ix, $iy, $iz) = (POSIX::floor($x), POSIX::floor($y), POSIX::floor($z));
    my ($fx, $fy, $fz) = ($x - $ix, $y - $iy, $z - $iz);
    $_ = $_ * $_ * (3 - 2 * $_) for $fx, $fy, $fz;
    my @c;
    for my $k (0 .. 7) { push @c, hash3($ix + ($k & 1), $iy + (($k >> 1) & 1), $iz + ($k >> 2)) / 65535; }
    my $x0 = $c[0] + ($c[1] - $c[0]) * $fx;
    my $x1 = $c[2] + ($c[3] - $c[2]) * $fx;
    my $x2 = $c[4] + ($c[5] - $c[4]) * $fx;
    my $x3 = $c[6] + ($c[7] - $c[6]) * $fx;
    my $y0 = $x0 + ($x1 - $x0) * $fy;
    my $y1 = $x2 + ($x3 - $x2) * $fy;
    return $y0 + ($y1 - $y0) * $fz;
}
sub coords { my ($v) = @_; return ref $v eq 'ARRAY' ? ($v->[0], $v->[1], $v->[2] // 0) : (num($v), 0.5, 0.5); }
sub b_noise { noise3(coords($_[0])) }
sub b_snoise { 2 * noise3(coords($_[0])) - 1 }
sub b_cellnoise { hash3(map { POSIX::floor($_) } coords($_[0])) / 65535 }

sub b_length { my $p = conv('point', $_[0]); sqrt($p->[0] ** 2 + $p->[1] ** 2 + $p->[2] ** 2) }
sub b_normalize { my $l = b_length($_[0]); $l == 0 ? conv('point', $_[0]) : div(conv('point', $_[0]), $l) }
sub b_distance { b_length(subt($_[0], $_[1])) }
sub b_dot { dot(@_) }
sub b_cross { cross(@_) }
sub b_faceforward { dot($_[0], $_[1]) > 0 ? neg($_[0]) : $_[0] }
sub b_reflect { subt($_[0], mul(2 * dot($_[0], $_[1]), $_[1])) }
sub b_transform { my $m = ref $_[0] eq 'DudiM' ? $_[0] : ref $_[1] eq 'DudiM' ? $_[1] : undef; my $p = $_[-1]; $m ? apply($m, $p) : conv('point', $p) }
sub b_ntransform { b_normalize(b_transform(@_)) }
sub b_vtransform { b_transform(@_) }
sub b_rotate {
    my ($a, $x, $y, $z) = map { num($_) } @_;
    my $l = sqrt(($x // 0) ** 2 + ($y // 0) ** 2 + ($z // 1) ** 2) || 1;
    ($x, $y, $z) = (($x // 0) / $l, ($y // 0) / $l, ($z // 1) / $l);
    my ($c, $s, $t) = (cos $a, sin $a, 1 - cos $a);
    return make_matrix($t * $x * $x + $c, $t * $x * $y + $s * $z, $t * $x * $z - $s * $y, 0,
        $t * $x * $y - $s * $z, $t * $y * $y + $c, $t * $y * $z + $s * $x, 0,
        $t * $x * $z + $s * $y, $t * $y * $z - $s * $x, $t * $z * $z + $c, 0, 0, 0, 0, 1);
}
sub b_translate { my ($x, $y, $z) = map { num($_ // 0) } @_[ 0 .. 2 ]; make_matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, $x, $y, $z, 1) }
sub b_scale { my ($x, $y, $z) = map { num($_ // 1) } @_[ 0 .. 2 ]; make_matrix($x, 0, 0, 0, 0, $y, 0, 0, 0, 0, $z, 0, 0, 0, 0, 1) }
sub b_identity { make_matrix() }

sub b_comp { comp(@_) }
sub b_setcomp { setcomp(@_) }
sub b_xcomp { comp($_[0], 0) }
sub b_ycomp { comp($_[0], 1) }
sub b_zcomp { comp($_[0], 2) }
sub b_luminance { my $c = conv('color', $_[0]); 0.299 * $c->[0] + 0.587 * $c->[1] + 0.114 * $c->[2] }

sub tolight { b_normalize(subt($LIGHT{pos}, $G->{P})) }
sub b_ambient { [ 0.08, 0.08, 0.08 ] }
sub b_diffuse {
    my $d = dot(b_normalize($_[0]), tolight());
    $d = 0 if $d < 0;
    return add(mul($LIGHT{color}, $d), b_ambient());
}
sub b_specular {
    my ($n, $v, $r) = @_;
    $r = num($r);
    $r = 0.001 if $r < 0.001;
    my $h = b_normalize(add(tolight(), b_normalize($v)));
    my $d = dot(b_normalize($n), $h);
    return [ 0, 0, 0 ] if $d <= 0;
    return mul($LIGHT{color}, $d ** (1 / $r));
}

sub b_printf { print join(' ', map { ref $_ ? join(',', @$_) : $_ } @_), "\n"; 0 }
sub b_format { my $f = shift; sprintf('%s', join(' ', $f, map { ref $_ ? join(',', @$_) : $_ } @_)) }
sub b_concat { join('', map { ref $_ ? '' : $_ } @_) }

# Texture lookup in an SGI image; names are relative to the install folder.
sub b_texture {
    my ($file, $s, $t) = @_;
    $s = defined $s ? num($s) : $G->{s};
    $t = defined $t ? num($t) : $G->{t};
    my $img = texture_image($file);
    return [ 0, 0, 0, 1 ] unless $img;
    my $x = POSIX::floor(($s - POSIX::floor($s)) * $img->{w});
    my $y = POSIX::floor((1 - ($t - POSIX::floor($t))) * $img->{h});
    $x = $img->{w} - 1 if $x >= $img->{w};
    $y = $img->{h} - 1 if $y >= $img->{h};
    my $p = $img->{px}[$y][$x];
    return [ map { $_ / 255 } @$p ];
}
sub b_environment { b_texture($_[0], 0.5 + 0.5 * b_xcomp($_[1] // 0), 0.5 + 0.5 * b_ycomp($_[1] // 0)) }

sub texture_image {
    my ($file) = @_;
    $file = '' unless defined $file && !ref $file;
    return $TEXTURES{$file} if exists $TEXTURES{$file};
    my $path = $file =~ m{^/} ? $file : "$TEXBASE/$file";
    my $img = read_sgi($path);
    print STDERR "$DudiTools::TOOL: texture $path: $img\n" unless ref $img;
    return $TEXTURES{$file} = ref $img ? $img : undef;
}

# ---------------------------------------------------------------- SGI images

# Reads a run-length RGB or RGBA SGI image; returns { w, h, px } with px
# rows from the top, pixels [r, g, b, a], or a message.
sub read_sgi {
    my ($path) = @_;
    my $d = DudiTools::read_file($path);
    return 'cannot be read' unless defined $d;
    return 'not an SGI image' if length $d < 512;
    my ($magic, $storage, $bpc, $dim, $w, $h, $z) = unpack('n C C n n n n', $d);
    return 'not a run-length RGB(A) SGI image'
        if $magic != 474 || $storage != 1 || $bpc != 1 || $dim != 3 || ($z != 3 && $z != 4);
    my $n = $h * $z;
    return 'tables cut short' if length $d < 512 + 8 * $n;
    my @off = unpack('N*', substr($d, 512, 4 * $n));
    my @len = unpack('N*', substr($d, 512 + 4 * $n, 4 * $n));
    my @rows;
    for my $y (0 .. $h - 1) {
        my @row = map { [ 0, 0, 0, 255 ] } 1 .. $w;
        for my $c (0 .. $z - 1) {
            my @b = unpack('C*', substr($d, $off[ $c * $h + $y ], $len[ $c * $h + $y ]));
            my ($i, $x) = (0, 0);
            while ($i < @b) {
                my $ctl = $b[ $i++ ];
                my $k = $ctl & 127;
                last if $k == 0;
                for (1 .. $k) {
                    last if $x >= $w;
                    $row[ $x++ ][$c] = ($ctl & 128) ? ($b[ $i++ ] // 0) : ($b[$i] // 0);
                }
                $i++ unless $ctl & 128;
            }
        }
        unshift @rows, \@row;
    }
    return { w => $w, h => $h, px => \@rows };
}

# Writes rows (top row first, pixels [r, g, b, a] as bytes) as an RGBA SGI
# image; returns 1 on success.
sub write_sgi {
    my ($path, $rows) = @_;
    return DudiTools::write_file($path, DudiSgi::encode($rows, 'dudi render'));
}

# ---------------------------------------------------------------- scene

# Nearest hit of the ray o + d t on the object, as [t, P, N, s, t].
sub hit {
    my ($obj, $o, $d) = @_;
    if ($obj eq 'plane') {
        return undef if abs($d->[2]) < 1e-9;
        my $k = -$o->[2] / $d->[2];
        return undef if $k <= 0;
        my @p = map { $o->[$_] + $d->[$_] * $k } 0 .. 2;
        return undef if abs($p[0]) > 1.5 || abs($p[1]) > 1.5;
        return [ $k, \@p, [ 0, 0, -1 ], ($p[0] + 1.5) / 3, (1.5 - $p[1]) / 3 ];
    }
    if ($obj eq 'cube') {
        my ($t0, $t1, $axis) = (-1e30, 1e30, 0);
        for my $a (0 .. 2) {
            if (abs($d->[$a]) < 1e-12) { return undef if abs($o->[$a]) > 0.8; next; }
            my $ta = (-0.8 - $o->[$a]) / $d->[$a];
            my $tb = (0.8 - $o->[$a]) / $d->[$a];
            ($ta, $tb) = ($tb, $ta) if $ta > $tb;
            if ($ta > $t0) { $t0 = $ta; $axis = $a; }
            $t1 = $tb if $tb < $t1;
            return undef if $t0 > $t1;
        }
        return undef if $t0 <= 0;
        my @p = map { $o->[$_] + $d->[$_] * $t0 } 0 .. 2;
        my @n = (0, 0, 0);
        $n[$axis] = $p[$axis] > 0 ? 1 : -1;
        my @uv = grep { $_ != $axis } 0 .. 2;
        return [ $t0, \@p, \@n, ($p[ $uv[0] ] + 0.8) / 1.6, (0.8 - $p[ $uv[1] ]) / 1.6 ];
    }
    my $b = $o->[0] * $d->[0] + $o->[1] * $d->[1] + $o->[2] * $d->[2];
    my $c = $o->[0] ** 2 + $o->[1] ** 2 + $o->[2] ** 2 - 1;
    my $disc = $b * $b - $c;
    return undef if $disc < 0;
    my $k = -$b - sqrt($disc);
    return undef if $k <= 0;
    my @p = map { $o->[$_] + $d->[$_] * $k } 0 .. 2;
    my $u = (atan2($p[0], -$p[2]) / (2 * 3.14159265358979)) + 0.5;
    my $v = 0.5 - atan2($p[1], sqrt($p[0] ** 2 + $p[2] ** 2)) / 3.14159265358979;
    return [ $k, \@p, [@p], $u, $v ];
}

# Renders the shader. Options: width, height, samples, camera [x,y,z],
# object, background (image or undef), progress (sub taking the percentage).
# Returns the rows of the picture, top first.
sub render {
    my ($shader, %o) = @_;
    my ($w, $h) = ($o{width}, $o{height});
    my $cam = $o{camera};
    # Camera frame looking at the origin.
    my $fwd = b_normalize(neg($cam));
    my $up = abs($fwd->[1]) > 0.99 ? [ 0, 0, 1 ] : [ 0, 1, 0 ];
    my $right = b_normalize(cross($up, $fwd));
    my $top = cross($fwd, $right);
    my $scale = 0.55 / ($h > $w ? $w : $h);
    my $grid = int(sqrt($o{samples}) + 0.5) || 1;
    my $surface = $shader->{kind} eq 'surface';
    my @rows;
    my $last = 0;
    for my $y (0 .. $h - 1) {
        my @row;
        for my $x (0 .. $w - 1) {
            my ($first, $hits) = (undef, 0);
            for my $sy (0 .. $grid - 1) {
                for my $sx (0 .. $grid - 1) {
                    my $px = ($x + ($sx + 0.5) / $grid - $w / 2) * $scale;
                    my $py = ($h / 2 - $y - ($sy + 0.5) / $grid) * $scale;
                    my $d = b_normalize(add(add($fwd, mul($right, $px)), mul($top, $py)));
                    my $r = hit($o{object}, $cam, $d);
                    next unless $r;
                    $hits++;
                    $first //= [ $r, $d ];
                }
            }
            my $bg = $o{background} ? $o{background}->{px}[ int($y * $o{background}{h} / $h) ][ int($x * $o{background}{w} / $w) ] : [ 0, 0, 0, 0 ];
            if (!$hits) { push @row, [ @$bg ]; next; }
            my ($r, $d) = @{ $first };
            my $n = $r->[2];
            local $G = { P => $r->[1], N => $n, Ng => $n, I => subt($r->[1], $cam), E => [ @$cam ],
                s => $r->[3], t => $r->[4], u => $r->[3], v => $r->[4], du => 0, dv => 0, time => 0,
                Cs => [ 1, 1, 1 ], Os => [ 1, 1, 1 ], Ci => [ 1, 1, 1 ], Oi => [ 1, 1, 1 ],
                L => tolight_at($r->[1]), Cl => $LIGHT{color}, Ol => [ 1, 1, 1 ] };
            $shader->{run}->($G);
            my $ci = $surface ? conv('color', $G->{Ci}) : b_diffuse($n);
            my $oc = conv('color', $G->{Oi});
            my $oi = $surface ? ($oc->[0] + $oc->[1] + $oc->[2]) / 3 : 1;
            my $cov = $hits / ($grid * $grid) * ($oi < 0 ? 0 : $oi > 1 ? 1 : $oi);
            my @px;
            for my $k (0 .. 2) {
                my $c = $ci->[$k] // 0;
                $c = $c < 0 ? 0 : $c > 1 ? 1 : $c;
                push @px, int(($c * 255) * $cov + $bg->[$k] * (1 - $cov) + 0.5);
            }
            push @px, int(255 * $cov + $bg->[3] * (1 - $cov) + 0.5);
            push @row, \@px;
        }
        push @rows, \@row;
        my $step = int(10 * ($y + 1) / $h);
        if ($o{progress} && $step > $last) { $o{progress}->(10 * $step); $last = $step; }
    }
    return \@rows;
}

sub tolight_at { my ($p) = @_; return b_normalize(subt($LIGHT{pos}, $p)); }

1;
