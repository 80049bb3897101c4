#!/usr/bin/env python3
"""A whole study in Python: every AT data file given is analysed at once
(dezadari.read_many), the study's summary printed as a pandas table, a row a
file, and one matplotlib figure drawn: the share of the variance components
1, 2 and 3 explain in each file, stacked, the total above each bar.

    PYTHONPATH=build/python python3 examples/study.py -o study.png study/*.txt
    PYTHONPATH=build/python python3 examples/study.py --csv study.csv --align-signs-to study/p01.txt study/*.txt

Without -o the figure is shown in a window (when matplotlib has one).
A file that fails is a row with its message, and a gap in the figure.
"""

import argparse
import sys

import pandas as pd

import dezadari


def summary(paths, results):
    """The study's table: the columns of the command line's --summary, but for
    its outputs, the shares in percent at full precision."""
    rows = []
    for path, r in zip(paths, results):
        if isinstance(r, Exception):
            rows.append({"file": str(path), "status": "failed", "error": str(r)})
            continue
        pc = r.explained_variance[:3] * 100
        rows.append({
            "file": r.file,
            "status": "ok",
            "beats": r.beats,
            "pc1_percent": pc[0],
            "pc2_percent": pc[1],
            "pc3_percent": pc[2],
            "pc123_percent": pc.sum(),
            "solver_code": r.solver_code,
            "error": "",
        })
    table = pd.DataFrame(rows, columns=["file", "status", "beats", "pc1_percent", "pc2_percent", "pc3_percent",
                                        "pc123_percent", "solver_code", "error"])
    return table.astype({"beats": "Int64", "solver_code": "Int64"}).set_index("file")


def figure(table):
    """Stacked bars of the variance explained by components 1 to 3, a bar a file."""
    import matplotlib.pyplot as plt

    names = [str(f).rsplit("/", 1)[-1] for f in table.index]
    fig, ax = plt.subplots(figsize=(max(6.0, 0.5 * len(names) + 2), 4.5), layout="constrained")
    bottom = pd.Series(0.0, index=table.index)
    for c, colour in zip((1, 2, 3), ("#1f5fa8", "#5f9fd8", "#b8d4ee")):
        share = table[f"pc{c}_percent"].fillna(0.0)
        ax.bar(names, share, bottom=bottom, color=colour, label=f"component {c}")
        bottom += share
    for x, (total, status) in enumerate(zip(table["pc123_percent"], table["status"])):
        label = f"{total:.1f}" if status == "ok" else "failed"
        ax.annotate(label, (x, 0 if status != "ok" else total), xytext=(0, 3), textcoords="offset points",
                    ha="center", va="bottom", fontsize=8)
    ax.set_ylim(0, 112)
    ax.set_ylabel("variance explained (%)")
    ax.set_title(f"Variance explained by components 1 to 3, {len(names)} files", pad=10)
    ax.tick_params(axis="x", labelrotation=45 if len(names) > 6 else 0)
    ax.legend(loc="upper center", ncols=3, fontsize=8, frameon=False)
    return fig


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="+", help="AT data files")
    parser.add_argument("-o", "--output", help="write the figure here (PNG, SVG or PDF by its suffix)")
    parser.add_argument("--csv", help="write the table here as CSV too")
    parser.add_argument("-j", "--jobs", type=int, help="threads (default: one per processor)")
    parser.add_argument("--align-signs", action="store_true",
                        help="each component's largest loading positive (the command line's --align-signs)")
    parser.add_argument("--align-signs-to", metavar="REF",
                        help="each component turned to agree with REF (the command line's --align-signs=REF)")
    args = parser.parse_args(argv)

    signs = args.align_signs_to if args.align_signs_to else (True if args.align_signs else None)
    results = dezadari.read_many(args.files, jobs=args.jobs, align_signs=signs)
    table = summary(args.files, results)
    shown = table.drop(columns="error") if (table["status"] == "ok").all() else table
    print(shown.to_string(float_format="{:.2f}".format, na_rep=""))
    if args.csv:
        table.to_csv(args.csv, float_format="%.2f")

    if args.output:
        import matplotlib
        matplotlib.use("Agg")
    fig = figure(table)
    if args.output:
        fig.savefig(args.output, dpi=120)
    else:
        import matplotlib.pyplot as plt
        plt.show()
    return 0 if (table["status"] == "ok").all() else 1


if __name__ == "__main__":
    sys.exit(main())
