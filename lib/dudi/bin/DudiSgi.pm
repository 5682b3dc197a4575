# DudiSgi.pm - writes run-length encoded RGBA SGI images (the library's
# icons, wallpaper and rendered pictures).
package DudiSgi;
use strict;
use warnings;

# One channel row, run-length encoded: runs of equal bytes as (count, byte),
# other bytes as (0x80 | count, bytes...), a zero byte at the end.
sub rle {
    my (@b) = @_;
    my $out = '';
    my $i = 0;
    while ($i < @b) {
        my $j = $i;
        $j++ while $j < @b && $b[$j] == $b[$i] && $j - $i < 127;
        if ($j - $i >= 3 || $j == @b) {
            $out .= pack('C2', $j - $i, $b[$i]);
            $i = $j;
            next;
        }
        # literal run up to the next run of three equal bytes
        my $k = $i;
        while ($k < @b && $k - $i < 127) {
            last if $k + 2 < @b && $b[$k] == $b[ $k + 1 ] && $b[$k] == $b[ $k + 2 ];
            $k++;
        }
        $out .= pack('C', 0x80 | ($k - $i)) . pack('C*', @b[ $i .. $k - 1 ]);
        $i = $k;
    }
    return $out . "\0";
}

# The bytes of an SGI image of rows (top row first, pixels [r, g, b, a] as
# bytes) with the given image name in its header.
sub encode {
    my ($rows, $name) = @_;
    my $h = @$rows;
    my $w = @{ $rows->[0] };
    my $head = pack('n C C n n n n N N N', 474, 1, 1, 3, $w, $h, 4, 0, 255, 0) . pack('a80', $name) . pack('N', 0);
    $head .= "\0" x (512 - length $head);
    my (@off, @len);
    my $data = '';
    my $base = 512 + 8 * $h * 4;
    # rows in the file run from the bottom of the picture up
    for my $c (0 .. 3) {
        for my $y (0 .. $h - 1) {
            my $enc = rle(map { $_->[$c] } @{ $rows->[ $h - 1 - $y ] });
            $off[ $c * $h + $y ] = $base + length $data;
            $len[ $c * $h + $y ] = length $enc;
            $data .= $enc;
        }
    }
    return $head . pack('N*', @off) . pack('N*', @len) . $data;
}

1;
