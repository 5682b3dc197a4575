#!/usr/bin/perl
# mksgi.pl - makes the library's SGI images from their text source.
#
#   perl mksgi.pl SOURCE OUTDIR
#
# SOURCE holds palette lines "palette C R G B A" (one character, four
# numbers 0-255) and pictures:
#     image NAME SCALE
#     <rows of palette characters, all of one width, top row first>
#     end
# Each picture is written to OUTDIR/NAME.sgi (NAME may hold a folder) as a
# run-length encoded RGBA SGI image, every character SCALE x SCALE pixels.
# "#" starts a comment line outside pictures.
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Path qw(make_path);
use FindBin ();
use lib "$FindBin::RealBin/../bin";
use DudiSgi;

die "usage: mksgi.pl SOURCE OUTDIR\n" unless @ARGV == 2;
my ($src, $outdir) = @ARGV;
open(my $in, '<', $src) or die "mksgi.pl: cannot read $src: $!\n";
my %pal;
my $n = 0;
while (my $l = <$in>) {
    $n++;
    chomp $l;
    $l =~ s/\r$//;
    next if $l =~ /^\s*(#.*)?$/;
    if ($l =~ /^palette (\S) (\d+) (\d+) (\d+) (\d+)\s*$/) {
        $pal{$1} = [ $2, $3, $4, $5 ];
        next;
    }
    if ($l =~ /^image (\S+) (\d+)\s*$/) {
        my ($name, $scale) = ($1, $2);
        my @rows;
        while (my $r = <$in>) {
            $n++;
            chomp $r;
            $r =~ s/\r$//;
            last if $r eq 'end';
            push @rows, $r;
        }
        die "mksgi.pl: $src: image $name has no rows\n" unless @rows;
        my $w = length $rows[0];
        for my $i (0 .. $#rows) {
            die "mksgi.pl: $src: image $name: row " . ($i + 1) . " is not $w wide\n" if length $rows[$i] != $w;
            for my $c (split //, $rows[$i]) {
                die "mksgi.pl: $src: image $name: character '$c' not in the palette\n" unless $pal{$c};
            }
        }
        write_sgi("$outdir/$name.sgi", \@rows, $scale);
        next;
    }
    die "mksgi.pl: $src:$n: cannot read '$l'\n";
}
close $in;
exit 0;

sub write_sgi {
    my ($path, $rows, $scale) = @_;
    my @pixels;
    for my $r (@$rows) {
        my @line = map { ([ @{ $pal{$_} } ]) x $scale } split //, $r;
        push @pixels, [@line] for 1 .. $scale;
    }
    make_path(dirname($path));
    open(my $out, '>', $path) or die "mksgi.pl: cannot write $path: $!\n";
    binmode $out;
    print $out DudiSgi::encode(\@pixels, 'dudi');
    close $out or die "mksgi.pl: cannot write $path: $!\n";
}
