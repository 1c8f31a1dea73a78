#!/usr/bin/python3
"""Times the model's dynamics against the same trajectories computed with NumPy.

Usage: /usr/bin/python3 bench/reference_dynamics.py [path to bench_model]
(default: build/bench/bench_model; build it with bash scripts/test or
ninja -C build bench_model).

For each reference game it prints our time per full run (Google Benchmark),
NumPy's time, their ratio, and the largest absolute difference between the
two frequency tables. The NumPy side forms every sum and product in the same
order as the model (sums over j one vector at a time, in index order), so
the tables must agree to the last bit, subnormal values included: an
absolute difference cannot see that far down, so the comparison also
requires the two tables to be identical as they are. "subnormal" counts the
subnormal values among them.

The games are those of bench/bench_model.cpp; keep the two in step.
"""

import os
import sys

# OpenBLAS tuning variables from the caller's environment must not shape the
# NumPy side: restart without them, both together, before NumPy loads.
_OPENBLAS_VARS = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
if any(v in os.environ for v in _OPENBLAS_VARS):
    env = {k: v for k, v in os.environ.items() if k not in _OPENBLAS_VARS}
    os.execve(sys.executable, [sys.executable] + sys.argv, env)

import json
import math
import subprocess
import tempfile
import time

import numpy as np

POINTS = 250
GEN_PER_POINT = 100


def coexist_payoff(i, j):
    if i == j:
        return 0.1
    if j == (i + 5) % 6:
        return 1.5
    if j == (i + 1) % 6:
        return 0.5
    return 1.0


def normalize(weights):
    total = 0.0
    for w in weights:
        total += w
    return np.array([w / total for w in weights])


def seq_sum(v):
    total = 0.0
    for x in v:
        total += float(x)
    return total


def symmetric(A, baseline, r, weights):
    n = A.shape[0]
    base = baseline + r * np.diag(A)
    one_minus_r = 1 - r
    p = normalize(weights)
    table = np.zeros((POINTS + 1, n))
    table[0] = p
    for g in range(1, POINTS * GEN_PER_POINT + 1):
        s = np.zeros(n)
        for j in range(n):
            s = s + p[j] * A[:, j]
        w = base + one_minus_r * s
        pw = p * w
        W = seq_sum(pw)
        p = pw / W if W > 0 else np.zeros(n)
        if g % GEN_PER_POINT == 0:
            table[g // GEN_PER_POINT] = p
    return table


def asymmetric(A1, A2, baseline, r, weights1, weights2):
    n = A1.shape[0]
    W1 = (baseline + A1) + r * A2.T
    W2 = (baseline + A2) + r * A1.T
    p1 = normalize(weights1)
    p2 = normalize(weights2)
    t1 = np.zeros((POINTS + 1, n))
    t2 = np.zeros((POINTS + 1, n))
    t1[0], t2[0] = p1, p2
    for g in range(1, POINTS * GEN_PER_POINT + 1):
        q = p1.copy()
        s = np.zeros(n)
        for j in range(n):
            s = s + p2[j] * W1[:, j]
        t = q * s
        S1 = seq_sum(t)
        p1 = t / S1 if S1 > 0 else np.zeros(n)
        s = np.zeros(n)
        for j in range(n):
            s = s + q[j] * W2[:, j]
        t = p2 * s
        S2 = seq_sum(t)
        p2 = t / S2 if S2 > 0 else np.zeros(n)
        if g % GEN_PER_POINT == 0:
            t1[g // GEN_PER_POINT] = p1
            t2[g // GEN_PER_POINT] = p2
    return t1, t2


def games():
    coexist = np.array([[coexist_payoff(i, j) for j in range(6)] for i in range(6)])
    dying = np.array([[0.4 * (5 - i) for _ in range(6)] for i in range(6)])
    a1 = np.array([[0, 2, -1], [-1, 0, 2], [2, -1, 0]], dtype=float)
    a2 = np.array([[1, 0, 2], [2, 1, 0], [0, 2, 1]], dtype=float)
    cycle = np.array([[0, 1, -1], [-1, 0, 1], [1, -1, 0]], dtype=float)
    loser = np.array([[0, -1, 1, 0], [1, 0, -1, 0], [-1, 1, 0, 0], [-10, -10, -10, -10]], dtype=float)
    pennies1 = np.array([[1, -1, 0], [-1, 1, 0], [-10, -10, -10]], dtype=float)
    pennies2 = np.array([[-1, 1, 0], [1, -1, 0], [-10, -10, -10]], dtype=float)
    return [
        ("coexisting 6 strategies", "BM_SymmetricCoexist",
         lambda: [symmetric(coexist, 10.0, 0.0, [10, 20, 30, 15, 15, 10])], ["coexist.txt"]),
        ("dying-out 6 strategies", "BM_SymmetricDyingOut",
         lambda: [symmetric(dying, 10.0, 0.0, [100] * 6)], ["dying.txt"]),
        ("two roles 3x3", "BM_AsymmetricThreeByThree",
         lambda: list(asymmetric(a1, a2, 10.0, 0.1, [50, 30, 20], [20, 30, 50])),
         ["tworole1.txt", "tworole2.txt"]),
        ("two roles 3x3 coexisting", "BM_AsymmetricCoexist",
         lambda: list(asymmetric(cycle, cycle, 100.0, 0.1, [50, 30, 20], [20, 30, 50])),
         ["tworolecoexist1.txt", "tworolecoexist2.txt"]),
        ("circling, one dying out", "BM_SymmetricCycleWithLoser",
         lambda: [symmetric(loser, 100.0, 0.0, [50, 30, 20, 10])], ["cycle.txt"]),
        ("two roles, one dying out", "BM_AsymmetricPenniesWithLoser",
         lambda: list(asymmetric(pennies1, pennies2, 100.0, 0.0, [50, 30, 20], [20, 30, 50])),
         ["pennies1.txt", "pennies2.txt"]),
    ]


def read_table(path):
    with open(path) as f:
        return np.array([[float(x.replace("INF", "inf").replace("NAN", "nan")) for x in line.split("\t")]
                         for line in f.read().splitlines()])


def count_subnormal(table):
    return int(np.count_nonzero((table != 0) & (np.abs(table) < np.finfo(float).tiny)))


def largest_difference(ours, reference):
    if ours.shape != reference.shape:
        return math.inf
    both_nan = np.isnan(ours) & np.isnan(reference)
    diff = np.where(both_nan, 0.0, np.abs(ours - reference))
    return float(np.max(np.where(np.isnan(diff), math.inf, diff)))


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "bench", "bench_model")
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary}: not found; build the bench_model target first")
    names = "|".join(f"{bench}$" for _, bench, _, _ in games())
    result = subprocess.run([binary, f"--benchmark_filter={names}", "--benchmark_format=json",
                             "--benchmark_min_time=0.5"], check=True, capture_output=True, text=True)
    ours = {b["name"]: b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            for b in json.loads(result.stdout)["benchmarks"]}

    print(f"{'game':<28}{'ours':>12}{'NumPy':>12}{'ratio':>10}{'largest difference':>22}"
          f"{'subnormal':>11}{'identical':>11}")
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([binary, "--dump", folder], check=True)
        for title, bench, compute, files in games():
            best = math.inf
            for _ in range(2):
                start = time.perf_counter()
                tables = compute()
                best = min(best, time.perf_counter() - start)
            difference, subnormal, identical = 0.0, 0, True
            for f, table in zip(files, tables):
                model = read_table(os.path.join(folder, f))
                difference = max(difference, largest_difference(model, table))
                subnormal += count_subnormal(table)
                identical &= model.shape == table.shape and np.array_equal(model, table, equal_nan=True)
            failed |= not (difference < 1e-12 and identical)
            print(f"{title:<28}{ours[bench] * 1e3:>9.3f} ms{best * 1e3:>9.1f} ms"
                  f"{best / ours[bench]:>9.0f}x{difference:>22.3g}{subnormal:>11}{'yes' if identical else 'NO':>11}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
