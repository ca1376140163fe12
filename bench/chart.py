#!/usr/bin/python3
"""Draws the benchmark's CSV table: speed against bits per pixel, one colour a coding, one
point a picture, decode and encode side by side; and writes the short table of geometric
means that the README shows.

    bench/chart.py RESULTS.csv CHART.svg [SUMMARY.md]
"""
import csv
import math
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")  # no display: the chart goes to a file
import matplotlib.pyplot as plt  # noqa: E402

ORDER = ["png", "qoi", "Z5SF/24", "Z5SF/15", "Z5SS/24", "Z5SS/15"]
STYLE = {
    "png": ("tab:gray", "s"),
    "qoi": ("black", "D"),
    "Z5SF/24": ("tab:blue", "o"),
    "Z5SF/15": ("tab:cyan", "o"),
    "Z5SS/24": ("tab:red", "^"),
    "Z5SS/15": ("tab:orange", "^"),
}


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def geometric_mean(values):
    values = [v for v in values if v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else 0.0


def draw(rows, out):
    by_coding = defaultdict(list)
    for row in rows:
        by_coding[row["coding"]].append(row)
    codings = [c for c in ORDER if c in by_coding] + sorted(c for c in by_coding if c not in ORDER)
    figure, axes = plt.subplots(1, 2, figsize=(13, 5.5), sharex=True)
    for axis, key, title in ((axes[0], "decode_mp_s", "decode"), (axes[1], "encode_mp_s", "encode")):
        for coding in codings:
            colour, marker = STYLE.get(coding, ("tab:green", "x"))
            points = by_coding[coding]
            axis.scatter([float(r["bits_per_pixel"]) for r in points], [float(r[key]) for r in points],
                         color=colour, marker=marker, s=28, label=coding, zorder=2)
        # symlog: the flat generated picture codes to almost nothing.
        axis.set_xscale("symlog", linthresh=0.1)
        axis.set_yscale("log")
        axis.set_xlabel("bits per pixel (lower is smaller)")
        axis.set_ylabel(f"{title} speed, megapixels per second, one core")
        axis.set_title(f"{title} speed against size, each point a picture")
        axis.grid(True, which="both", linewidth=0.3)
    axes[0].legend(title="coding", loc="best", fontsize=8)
    figure.tight_layout()
    figure.savefig(out)


def summary(rows):
    by_coding = defaultdict(list)
    for row in rows:
        if not row["picture"].startswith("gen-"):
            by_coding[row["coding"]].append(row)
    pictures = len({row["picture"] for rows_ in by_coding.values() for row in rows_})
    lines = [
        f"| coding | decode MP/s | encode MP/s | bits per pixel |",
        "|---|---:|---:|---:|",
    ]
    for coding in [c for c in ORDER if c in by_coding]:
        group = by_coding[coding]
        decode = geometric_mean([float(r["decode_mp_s"]) for r in group])
        encode = geometric_mean([float(r["encode_mp_s"]) for r in group])
        bpp = geometric_mean([float(r["bits_per_pixel"]) for r in group])
        lines.append(f"| {coding} | {decode:.1f} | {encode:.1f} | {bpp:.2f} |")
    return f"Geometric means over the {pictures} photographs and graphics, one core:\n\n" + "\n".join(lines) + "\n"


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    rows = read_rows(argv[1])
    if not rows:
        print(f"{argv[1]}: no measurements", file=sys.stderr)
        return 1
    draw(rows, argv[2])
    text = summary(rows)
    if len(argv) == 4:
        with open(argv[3], "w") as f:
            f.write(text)
    print(text, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
