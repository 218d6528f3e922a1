#!/usr/bin/env python3
"""Usage: tools/includefloors.py [top] [-v]
Include structure of the toolkit: one node per class (header + sources of one stem), an arrow
for each include of another toolkit header. Prints the strongly connected knots and how many
arrows run back up once the nodes are put on floors (a greedy order that keeps arrows pointing
down where it can)."""
import os, re, sys, collections
top = sys.argv[1] if len(sys.argv) > 1 else '.'
inc_re = re.compile(r'^\s*#\s*include\s+"toolkit/([A-Za-z0-9_]+)\.h"')
files = []
for d in ('toolkit/include/toolkit', 'toolkit/src'):
    for f in os.listdir(os.path.join(top, d)):
        if f.endswith(('.h', '.cpp')):
            files.append(os.path.join(top, d, f))
stem_of = {}
# sources that implement another class's header (PanelInput.cpp -> Panel)
owner = {}
for f in files:
    stem = os.path.splitext(os.path.basename(f))[0]
    stem_of[f] = stem
headers = {os.path.splitext(os.path.basename(f))[0] for f in files if f.endswith('.h')}
def node(f):
    s = stem_of[f]
    if s in headers: return s
    prefixed = [h for h in headers if s.startswith(h)]
    if prefixed: return max(prefixed, key=len)
    if s in ('DragDrop', 'PropertyConverters'): return 'Panel'
    # a source without its own header belongs to the first toolkit header it includes
    with open(f) as fh:
        for line in fh:
            m = inc_re.match(line)
            if m: return m.group(1)
    return s
edges = collections.defaultdict(set)
nodes = set()
for f in files:
    n = node(f); nodes.add(n)
    with open(f) as fh:
        for line in fh:
            m = inc_re.match(line)
            if m and m.group(1) != n and m.group(1) in headers:
                edges[n].add(m.group(1)); nodes.add(m.group(1))
narrows = sum(len(v) for v in edges.values())
# Tarjan SCC
idx = {}; low = {}; st = []; on = set(); sccs = []; c = [0]
sys.setrecursionlimit(10000)
def sc(v):
    idx[v] = low[v] = c[0]; c[0] += 1; st.append(v); on.add(v)
    for w in edges[v]:
        if w not in idx: sc(w); low[v] = min(low[v], low[w])
        elif w in on: low[v] = min(low[v], idx[w])
    if low[v] == idx[v]:
        comp = []
        while True:
            w = st.pop(); on.discard(w); comp.append(w)
            if w == v: break
        sccs.append(comp)
for v in sorted(nodes):
    if v not in idx: sc(v)
# greedy order (Eades et al.): sinks last, sources first
remaining = set(nodes); left = []; right = []
def outd(v): return sum(1 for w in edges[v] if w in remaining)
def ind(v): return sum(1 for u in remaining if v in edges[u])
while remaining:
    changed = True
    while changed:
        changed = False
        for v in sorted(remaining):
            if outd(v) == 0:
                right.insert(0, v); remaining.discard(v); changed = True
    changed = True
    while changed:
        changed = False
        for v in sorted(remaining):
            if ind(v) == 0:
                left.append(v); remaining.discard(v); changed = True
    if remaining:
        v = max(sorted(remaining), key=lambda v: outd(v) - ind(v))
        left.append(v); remaining.discard(v)
order = left + right  # arrows should point from earlier (higher) to later (lower)
pos = {v: i for i, v in enumerate(order)}
back = [(u, w) for u in edges for w in edges[u] if pos[w] < pos[u]]
knots = sorted((s for s in sccs if len(s) > 1), key=len, reverse=True)
print(f"{len(nodes)} classes, {narrows} include arrows, {len(back)} run back up")
for k in knots:
    print(f"knot of {len(k)}: {' '.join(sorted(k))}")
if '-v' in sys.argv:
    for u, w in sorted(back): print(f"  back: {u} -> {w}")
