#!/usr/bin/env python3
"""Checks the house plan of src/: operating-system and toolkit headers only in their rooms, files
opened only through the platform's file layer, every folder including only folders declared below
it in the folder order (tests/lint/folder_order.txt unless given), and no include cycle between
folders. Prints the folder graph (each folder with the folders it includes).

Usage: check_layout.py SOURCE_DIR [--order FILE]
Exit status 1 on any violation.
"""
import argparse
import pathlib
import re
import sys

# Headers of the operating system: allowed only where the platform is implemented.
OS_HEADER = re.compile(
    r'^(unistd|fcntl|dirent|poll|signal|spawn|termios|pthread|sched|dlfcn|pwd|grp|netdb|'
    r'ifaddrs|syslog|libgen|glob|fnmatch|utmp|wait)\.h$|^(sys|linux|netinet|arpa|asm|bits)/')
OS_ROOMS = ('platform', 'shell/gtk', 'main')
# Toolkit and desktop-service headers: allowed only in the GTK shell, the keyring store and main.
TOOLKIT_HEADER = re.compile(r'^(gtk|gdk|gio|glib|glib-object|gobject|webkit2|webkit|jsc|libsecret|'
                            r'libsoup|cairo|pango|atk)[-/.]')
TOOLKIT_ROOMS = ('shell/gtk', 'platform/secret', 'main')

# Opening a file by hand: streams, stdio and open(2). Outside the platform's file layer such an
# open follows links and waits on a FIFO planted under a state file's name, so the rest of the core
# goes through it (main, the entry, keeps its own configuration and report files).
FILE_OPEN = re.compile(r'\bstd::(i|o)?fstream\b|(?<![\w.>])(std::)?(fopen|freopen|fdopen)\s*\(|'
                       r'(?<![\w.>])::open(at)?\s*\(|^\s*#\s*include\s*<fstream>')
FILE_ROOMS = ('platform', 'main')

SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_order(path):
    """The declared folders, bottom first, without comments and blank lines."""
    lines = pathlib.Path(path).read_text(encoding='utf-8').splitlines()
    return [line.strip() for line in lines if line.strip() and not line.lstrip().startswith('#')]


def in_room(folder, rooms):
    return any(folder == room or folder.startswith(room + '/') for room in rooms)


def find_cycles(graph):
    """Returns every strongly connected group of two or more folders (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1 or node in graph.get(node, ()):
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('source_dir')
    parser.add_argument('--order', default=pathlib.Path(__file__).with_name('folder_order.txt'))
    args = parser.parse_args()
    src = pathlib.Path(args.source_dir) / 'src'
    order = read_order(args.order)
    rank = {folder: position for position, folder in enumerate(order)}

    folders = {str(p.relative_to(src)) for p in src.rglob('*') if p.is_dir()}
    graph = {}
    problems = []
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp', '.hpp', '.cc') or not path.is_file():
            continue
        rel = path.relative_to(src)
        folder = str(rel.parent)
        graph.setdefault(folder, set())
        for number, line in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
            code = line.split('//', 1)[0]
            if FILE_OPEN.search(code) and not in_room(folder, FILE_ROOMS):
                problems.append(f'src/{rel}:{number}: file opened outside the platform file layer '
                                f'({", ".join("src/" + r for r in FILE_ROOMS)})')
            match = SYSTEM_INCLUDE.match(line)
            if match:
                header = match.group(1)
                if OS_HEADER.search(header) and not in_room(folder, OS_ROOMS):
                    problems.append(f'src/{rel}:{number}: operating-system header <{header}> outside '
                                    f'{", ".join("src/" + r for r in OS_ROOMS)}')
                if TOOLKIT_HEADER.search(header) and not in_room(folder, TOOLKIT_ROOMS):
                    problems.append(f'src/{rel}:{number}: toolkit header <{header}> outside '
                                    f'{", ".join("src/" + r for r in TOOLKIT_ROOMS)}')
                continue
            match = LOCAL_INCLUDE.match(line)
            if not match:
                continue
            target = pathlib.PurePosixPath(match.group(1)).parent
            target = str(target)
            if target in folders and target != folder:
                graph[folder].add(target)
                if folder in rank and target in rank and rank[target] > rank[folder]:
                    problems.append(f'src/{rel}:{number}: {folder} includes {target}, which the folder '
                                    f'order puts above it')

    code_folders = {folder for folder, _ in graph.items()}
    for folder in sorted(code_folders - set(rank)):
        problems.append(f'src/{folder}: folder missing from the folder order ({args.order})')

    print('Folder graph (folder -> folders it includes):')
    for folder in sorted(graph):
        print(f'  {folder} -> {", ".join(sorted(graph[folder])) or "(nothing)"}')

    for group in find_cycles(graph):
        problems.append('include cycle between folders: ' + ' <-> '.join(group))

    sys.stdout.flush()
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f'{len(problems)} layout violation(s)', file=sys.stderr)
        return 1
    print('layout: no violation')
    return 0


if __name__ == '__main__':
    sys.exit(main())
