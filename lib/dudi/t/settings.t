# brnd.def read by the rules of the settings file: every plain key has its
# value on its own line, code blocks end, and the Render Options form uses
# only the attributes each widget kind knows, with every widget kind there.
use strict;
use warnings;
use Test::More;
use FindBin ();

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
unshift @INC, "$lib/bin";
require DudiTools;

open(my $f, '<', "$lib/brnd.def") or die "brnd.def: $!";
my @lines = map { s/\r?\n\z//r } <$f>;
close $f;

my %attrs = (
    label => [qw(label justify shadowtype shadowsize resize width height)],
    xfield => [qw(envname optionlabel value forcefloat optioncontents help nobrndsave)],
    xyfield => [qw(envname optionlabel value forcefloat optioncontents help nobrndsave separatorlabel envseparator)],
    xyzfield => [qw(headinglabel xenvname yenvname zenvname xoptionlabel yoptionlabel zoptionlabel xvalue yvalue zvalue
        forcefloat xoptioncontents yoptioncontents zoptioncontents help nobrndsave)],
    button => [qw(buttonlabel actionto actionmsg actionarg)],
    ledbutton => [qw(buttonlabel state envname envon envoff actionto actionmsg nobrndsave)],
    chooser => [qw(resize envname value actionto actionmsg choosercontents nobrndsave)],
    okfield => [qw(shadowsize shadowtype defaults_actionto defaults_actionmsg defaults_actionarg ok_actionto ok_actionmsg ok_actionarg)],
    stringinput => [qw(label value file envname help nobrndsave)],
);
my %blocks = map { $_ => 1 } qw(optioncontents xoptioncontents yoptioncontents zoptioncontents choosercontents help);
my %noarg = map { $_ => 1 } qw(roe exportoptions datatype.add datatype.clearall wordtranslate.clear);

my (%seen, %vars, @errors);
my $i = 0;
sub form_line {
    while ($i < @lines) {
        my $l = $lines[ $i++ ];
        $l =~ s/^\s+|\s+$//g;
        $l =~ s/#.*//;
        $l =~ s/\s+$//;
        next if $l eq '';
        return undef if $l eq '}';
        my ($k, $r) = $l =~ /^(\S+)\s*(.*)$/;
        return [ $k, DudiTools::unquote($r) =~ s/"$//r, $i ];
    }
    return undef;
}
sub rawblock { while ($i < @lines) { my $l = $lines[ $i++ ] =~ s/^\s+|\s+$//gr; return if $l eq '}'; } push @errors, 'block not closed'; }
sub widget {
    my ($kind) = @_;
    $seen{$kind}++;
    my %ok = map { $_ => 1 } @{ $attrs{$kind} // [] };
    while (my $fl = form_line()) {
        my ($k, $r, $n) = @$fl;
        if ($kind eq 'frame') {
            if ($k eq '{') {
                while (my $o = form_line()) {
                    push @errors, "line $o->[2]: frame option $o->[0]" unless $o->[0] =~ /^(vertical|horizontal|shadowtype|shadowsize)$/;
                }
                next;
            }
            push @errors, "line $n: unknown widget $k" unless $k eq 'frame' || $attrs{$k};
            push @errors, "line $n: widget $k without an opening brace" if $r eq '';
            widget($k);
            next;
        }
        push @errors, "line $n: $kind has no attribute $k" unless $ok{$k};
        $vars{$r} = 1 if $k =~ /envname$/;
        if ($blocks{$k}) { push @errors, "line $n: $k needs {" unless $r eq '{'; rawblock(); }
    }
}

for ($i = 0; $i < @lines;) {
    my $l = $lines[ $i++ ];
    next if $l =~ /^\s*(#.*)?$/;
    my ($key, $rest) = $l =~ /^\s*(\S+)\s*(.*)$/;
    if ($key eq 'roe') {
        my $b = form_line();
        is($b && $b->[0], '{', 'form block opens');
        while (my $fl = form_line()) {
            next if $fl->[0] =~ /^(winwidth|winheight|clearall|loaddefaults)$/;
            push @errors, "line $fl->[2]: widget $fl->[0] needs {" unless $fl->[1] eq '{';
            widget($fl->[0]);
        }
        next;
    }
    if ($key =~ /^codegen\./ && $rest =~ /^(append|insert|unique)$/) {
        my $start = $i;
        $i++ while $i < @lines && $lines[$i] ne '<<EOT>>';
        push @errors, "line $start: $key not ended by <<EOT>>" if $i >= @lines;
        $i++;
        next;
    }
    if ($key eq 'exportoptions' || $key eq 'datatype.add') {
        $i++ while $i < @lines && $lines[$i] !~ /^\}/;
        $i++;
        next;
    }
    push @errors, "line $i: $key has no value on its line" if $rest eq '' && !$noarg{$key};
    push @errors, "line $i: comment right after $key" if $rest =~ /^#/;
}
is(join("\n", @errors), '', 'brnd.def follows the rules');
is_deeply([ sort grep { $_ ne 'frame' } keys %seen ], [ sort keys %attrs ], 'every widget kind is in the form');
ok($vars{BRND_SHADER_TYPE}, 'a chooser of shader types');
my %done;
my $all = join "\n", @lines;
while ($all =~ /actionto form\s+actionmsg (\S+)\s+actionarg (\S+)/g) { $done{"$1 $2"} = 1; }
ok($done{'render render'} && $done{'render kill'} && $done{'export all'}, 'buttons for Render It, Stop Render and Export All');

# What the tools take from it.
my $s = DudiTools::read_settings($lib);
is($s->{ext}{'ext.shadersource'}, '.dsl', 'shader source extension');
is($s->{iface}{surface}, '.dsi', 'shader interface extension of surface shaders');
is(DudiTools::cast_type($s, 'rgba'), 'color4', 'rgba declared as color4');
is(DudiTools::cast_type($s, 'generic:space'), 'string', 'generic:space declared as string');
is(DudiTools::cast_type($s, 'xyz'), 'point', 'xyz declared as point');

done_testing();
