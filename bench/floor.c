/* floor.c - the physical floor of one run of dezadari: read the AT data file
 * whole, then write a new file of the chart bitmap's size (a 54-byte header
 * and 621 rows of 991 pixels at 24 bits, each row padded to 2976 bytes).
 * No parsing, no arithmetic, no drawing: whatever a run costs beyond this
 * program is the program's own. Usage: floor DATAFILE OUTFILE */
#include <stdio.h>

enum { ROW = (991 * 3 + 3) / 4 * 4, BMP_SIZE = 54 + ROW * 621 };
static char in[1 << 16];
static char out[BMP_SIZE];

int main(int argc, char **argv) {
    if (argc != 3) return fprintf(stderr, "usage: floor DATAFILE OUTFILE\n"), 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f) return perror(argv[1]), 1;
    size_t n = 0, got;
    while ((got = fread(in, 1, sizeof in, f)) > 0) n += got;
    fclose(f);
    out[0] = 'B', out[1] = 'M', out[2] = (char)(n & 0x7f); /* keep the read observable */
    FILE *g = fopen(argv[2], "wb");
    if (!g) return perror(argv[2]), 1;
    size_t w = fwrite(out, 1, sizeof out, g);
    return (fclose(g) != 0 || w != sizeof out) ? 1 : 0;
}
