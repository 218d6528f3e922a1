#!/usr/bin/env python3
"""Usage: tools/includefloors.py [top] [--tree toolkit|tesk2|qelmap_publish] [--calls] [-v]
Include structure of one tree (the toolkit by default; the UI core module platform/tesk2; the
application utils/qelmap_publish): one node per class or topic (header + sources of one stem),
an arrow for each include of another header of the tree. Prints the strongly connected knots and
how many arrows run back up once the nodes are put on floors (a greedy order that keeps arrows
pointing down where it can).
--calls adds the call arrows that no include shows, from the side that makes the call: a call
through a module accessor (Input(), Store()) goes to the accessor's class, a call of a free
function to the header that declares it, a call of a static member Class::Name to the class's
node; a class that implements another node's interface (IHost, IDisplayHost) and a lambda
handed to another node's std::function parameter give an arrow from that node back to the
implementer (the calls run that way)."""
import os, re, sys, collections

args = [a for a in sys.argv[1:] if not a.startswith('-')]
top = '.'
tree = 'toolkit'
argv = sys.argv[1:]
if '--tree' in argv:
    tree = argv[argv.index('--tree') + 1]
    args = [a for a in args if a != tree]
if args:
    top = args[0]
with_calls = '--calls' in argv

TREES = {
    'toolkit': (('toolkit/include/toolkit', 'toolkit/src'), r'toolkit/'),
    'tesk2': (('platform/tesk2',), r''),
    'qelmap_publish': (('utils/qelmap_publish',), r''),
}
folders, prefix = TREES[tree]
inc_re = re.compile(r'^\s*#\s*include\s+"' + prefix + r'([A-Za-z0-9_]+)\.h"')
files = []
for d in folders:
    for f in sorted(os.listdir(os.path.join(top, d))):
        if f.endswith(('.h', '.cpp')):
            files.append(os.path.join(top, d, f))
stem_of = {f: os.path.splitext(os.path.basename(f))[0] for f in files}
headers = {stem_of[f] for f in files if f.endswith('.h')}
text_of = {}
for f in files:
    with open(f) as fh:
        text_of[f] = fh.read()

def node(f):
    s = stem_of[f]
    if s in headers: return s
    # sources that implement another class's header (PanelInput.cpp -> Panel)
    prefixed = [h for h in headers if s.startswith(h)]
    if prefixed: return max(prefixed, key=len)
    if tree != 'toolkit':
        return s  # the module entry, the program's main: nodes of their own
    if s in ('DragDrop', 'PropertyConverters'): return 'Panel'
    # a source without its own header belongs to the first toolkit header it includes
    for line in text_of[f].splitlines():
        m = inc_re.match(line)
        if m: return m.group(1)
    return s

edges = collections.defaultdict(set)
nodes = set()
for f in files:
    n = node(f); nodes.add(n)
    for line in text_of[f].splitlines():
        m = inc_re.match(line)
        if m and m.group(1) != n and m.group(1) in headers:
            edges[n].add(m.group(1)); nodes.add(m.group(1))
include_edges = {u: set(v) for u, v in edges.items()}
narrows = sum(len(v) for v in edges.values())

def code_of(f):
    # without comments and string literals, so that prose names no call
    t = re.sub(r'//[^\n]*', '', text_of[f])
    t = re.sub(r'/\*.*?\*/', '', t, flags=re.S)
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', t)

calls = collections.defaultdict(set)
if with_calls:
    code = {f: code_of(f) for f in files}
    class_node = {}     # class name -> node of its header
    function_node = {}  # free function or accessor -> node it reaches
    declared_in = {}    # free function or accessor -> node of the header that declares it
    accessor_class = {} # accessor name -> class it returns
    std_function_methods = {}  # method with a std::function parameter -> node
    for f in files:
        if not f.endswith('.h'): continue
        n = node(f)
        for m in re.finditer(r'^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?[:{]', code[f], re.M):
            class_node.setdefault(m.group(1), n)
        for m in re.finditer(r'^(?:[\w:<>]+[\s*&]+)+?(\w+)\s*\([^;{]*\)\s*;', code[f], re.M):
            function_node.setdefault(m.group(1), n)
            declared_in.setdefault(m.group(1), n)
        for m in re.finditer(r'^(\w+)&\s+(\w+)\(\);', code[f], re.M):
            accessor_class[m.group(2)] = m.group(1)
        for m in re.finditer(r'(\w+)\s*\(([^;{]*?std::function[^;{]*?)\)', code[f], re.S):
            std_function_methods[m.group(1)] = n
    for name, cls in accessor_class.items():
        if cls in class_node: function_node[name] = class_node[cls]
    for f in files:
        n = node(f)
        def add(target, source=n):
            if target and target != source and target in nodes: calls[source].add(target)
        for m in re.finditer(r'(?<![\w.>:])(\w+)\s*\(', code[f]):
            if declared_in.get(m.group(1)) != n:
                add(function_node.get(m.group(1)))
        for m in re.finditer(r'\b(\w+)::(\w+)\s*\(', code[f]):
            if m.group(1) in class_node and m.group(1) != m.group(2):
                add(class_node[m.group(1)])
        # an interface of another node, implemented here: that node calls this one
        for m in re.finditer(r'\b(?:public|private|protected)\s+((?:\w+::)*)(\w+)', code[f]):
            owner_name = m.group(1).rstrip(':').split('::')[0] if m.group(1) else m.group(2)
            d = class_node.get(owner_name)
            if d and (m.group(1) or owner_name.startswith('I')):
                add(n, d)
        for m in re.finditer(r'[.>](\w+)\s*\(', code[f]):
            d = std_function_methods.get(m.group(1))
            if d and '[' in code[f][m.end():m.end() + 400].split(';')[0]:
                add(n, d)
    for u, vs in calls.items():
        edges[u] |= vs

def analyse(edges):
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
    return back, knots

back, knots = analyse(collections.defaultdict(set, include_edges))
noun = 'classes' if tree == 'toolkit' else 'nodes'
print(f"{len(nodes)} {noun}, {narrows} include arrows, {len(back)} run back up")
for k in knots:
    print(f"knot of {len(k)}: {' '.join(sorted(k))}")
if '-v' in argv:
    for u, w in sorted(back): print(f"  back: {u} -> {w}")
if with_calls:
    only_calls = sorted((u, w) for u in calls for w in calls[u]
                        if w not in include_edges.get(u, set()))
    back, knots = analyse(edges)
    total = sum(len(v) for v in edges.values())
    print(f"with calls: {total} arrows ({len(only_calls)} that no include shows), "
          f"{len(back)} run back up")
    for k in knots:
        print(f"knot of {len(k)}: {' '.join(sorted(k))}")
    if '-v' in argv:
        for u, w in only_calls: print(f"  call: {u} -> {w}")
        for u, w in sorted(back): print(f"  back: {u} -> {w}")
