#!/usr/bin/env python3
"""Power cuts during a real save, replayed.

Records the file-system calls of one real `kornexa-admin add` with strace, then builds crash states
from them under a conservative model of what a power cut leaves on the disk:

- data written to a file and not yet synced (fsync) is lost, cut at a block boundary, has blocks
  zeroed, or survives;
- a create, rename, link, unlink or mkdir is durable only once its folder has been synced; until
  then any subset of them may have reached the disk, in any order.

Each state is laid out in a folder of its own and loaded with the real program (`kornexa-admin
list --json`). A state fails when it lost a connection stored before the save, or, for a cut after
the program reported success, lost the connection the save registered.

Usage: powercut-replay.py PROGRAM STATES [--missing-folder] [--drop-fsync N] [--random-state N]
"""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

BLOCK = 4096

# ---------------------------------------------------------------------------------------------
# Recording

CALL = re.compile(r'^(?:\[pid\s+\d+\]\s+|\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)(?:<([^>]*)>)?')


def c_string(text):
    """The bytes of a strace string literal printed with -xx."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text):
            kind = text[i + 1]
            if kind == 'x':
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out.append({'n': 10, 't': 9, 'r': 13, '"': 34, '\\': 92}.get(kind, ord(kind)))
            i += 2
            continue
        out.append(ord(text[i]))
        i += 1
    return bytes(out)


def split_arguments(text):
    args, depth, current, quoted, i = [], 0, '', False, 0
    while i < len(text):
        ch = text[i]
        if quoted:
            current += ch
            if ch == '\\':
                current += text[i + 1]
                i += 1
            elif ch == '"':
                quoted = False
        elif ch == '"':
            quoted = True
            current += ch
        elif ch in '[{(':
            depth += 1
            current += ch
        elif ch in ']})':
            depth -= 1
            current += ch
        elif ch == ',' and depth == 0:
            args.append(current.strip())
            current = ''
        else:
            current += ch
        i += 1
    if current.strip():
        args.append(current.strip())
    return args


def text(escaped):
    return c_string(escaped).decode('utf-8', 'surrogateescape')


def path_of(dirfd, name):
    """The path a (dirfd, name) pair names; dirfd printed by -y as N</path> or AT_FDCWD</path>."""
    name = text(name.strip('"')) if name.startswith('"') else name
    if name.startswith('/'):
        return os.path.normpath(name)
    match = re.match(r'(?:-?\d+|AT_FDCWD)<(.*)>$', dirfd)
    base = text(match.group(1)) if match else os.getcwd()
    return os.path.normpath(os.path.join(base, name))


def fd_path(arg):
    match = re.match(r'(\d+)<(.*)>$', arg)
    return (int(match.group(1)), text(match.group(2))) if match else (None, None)


def record(program, env, args):
    """The program's file-system operations as (kind, ...) tuples, in the order they happened."""
    # A sanitized build's leak check cannot run under ptrace and would report that as a failure.
    asan = env.get('ASAN_OPTIONS', '')
    env = dict(env, ASAN_OPTIONS=(asan + ':' if asan else '') + 'detect_leaks=0')
    with tempfile.NamedTemporaryFile('r', suffix='.trace') as trace:
        subprocess.run(['strace', '-f', '-y', '-xx', '-s', '100000000', '-o', trace.name,
                        '-e', 'trace=openat,open,creat,write,pwrite64,fsync,fdatasync,rename,renameat,renameat2,'
                              'link,linkat,unlink,unlinkat,mkdir,mkdirat,close,ftruncate',
                        program] + args, env=env, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lines = trace.read().splitlines()
    ops = []
    for line in lines:
        match = CALL.match(line)
        if not match:
            continue
        call, raw, result, resolved = match.group(1), match.group(2), int(match.group(3)), match.group(4)
        if result < 0:
            continue
        a = split_arguments(raw)
        if call in ('openat', 'open', 'creat'):
            flags = a[2] if call == 'openat' else (a[1] if call == 'open' else 'O_CREAT')
            if 'O_CREAT' in flags and resolved and not ('O_DIRECTORY' in flags):
                path = text(resolved)
                ops.append(('open', path, 'O_TRUNC' in flags))
        elif call in ('write', 'pwrite64'):
            _, path = fd_path(a[0])
            data = c_string(a[1].strip('"').rstrip('.'))
            offset = int(a[3]) if call == 'pwrite64' else None
            if path:
                ops.append(('write', path, data, offset))
        elif call in ('fsync', 'fdatasync'):
            _, path = fd_path(a[0])
            if path:
                ops.append(('fsync', path))
        elif call == 'ftruncate':
            _, path = fd_path(a[0])
            ops.append(('truncate', path, int(a[1])))
        elif call == 'rename':
            ops.append(('rename', path_of('AT_FDCWD', a[0]), path_of('AT_FDCWD', a[1])))
        elif call in ('renameat', 'renameat2'):
            ops.append(('rename', path_of(a[0], a[1]), path_of(a[2], a[3])))
        elif call == 'link':
            ops.append(('link', path_of('AT_FDCWD', a[0]), path_of('AT_FDCWD', a[1])))
        elif call == 'linkat':
            ops.append(('link', path_of(a[0], a[1]), path_of(a[2], a[3])))
        elif call == 'unlink':
            ops.append(('unlink', path_of('AT_FDCWD', a[0])))
        elif call == 'unlinkat':
            ops.append(('unlink', path_of(a[0], a[1])))
        elif call == 'mkdir':
            ops.append(('mkdir', path_of('AT_FDCWD', a[0])))
        elif call == 'mkdirat':
            ops.append(('mkdir', path_of(a[0], a[1])))
    return ops


# ---------------------------------------------------------------------------------------------
# The model

class Disk:
    """Directories as name -> inode maps, files as inodes with written and synced data."""

    def __init__(self, root):
        self.root = root
        self.dirs = {}         # path -> {name: ('file', inode) | ('dir', path)}
        self.data = {}         # inode -> bytes as the program sees them
        self.synced = {}       # inode -> bytes on the disk for sure
        self.next_inode = 0
        for folder, subfolders, files in os.walk(root):
            entries = self.dirs.setdefault(folder, {})
            for sub in subfolders:
                entries[sub] = ('dir', os.path.join(folder, sub))
                self.dirs.setdefault(os.path.join(folder, sub), {})
            for name in files:
                inode = self.new_inode()
                with open(os.path.join(folder, name), 'rb') as f:
                    self.data[inode] = self.synced[inode] = f.read()
                entries[name] = ('file', inode)

    def new_inode(self):
        self.next_inode += 1
        return self.next_inode

    def lookup(self, path):
        entries = self.dirs.get(os.path.dirname(path))
        return None if entries is None else entries.get(os.path.basename(path))


def entry_op(disk_dirs, op, inodes):
    """Applies one folder operation to a dirs map; False when it cannot apply there."""
    kind = op[0]
    if kind == 'create':
        _, path, inode = op
        disk_dirs.setdefault(os.path.dirname(path), {})[os.path.basename(path)] = ('file', inode)
    elif kind == 'mkdir':
        _, path = op
        if os.path.dirname(path) not in disk_dirs:
            return False
        disk_dirs[os.path.dirname(path)][os.path.basename(path)] = ('dir', path)
        disk_dirs.setdefault(path, {})
    elif kind == 'rename':
        _, source, target = op
        entries = disk_dirs.get(os.path.dirname(source), {})
        if os.path.basename(source) not in entries or os.path.dirname(target) not in disk_dirs:
            return False
        disk_dirs[os.path.dirname(target)][os.path.basename(target)] = entries.pop(os.path.basename(source))
    elif kind == 'link':
        _, path, inode = op
        if os.path.dirname(path) not in disk_dirs:
            return False
        disk_dirs[os.path.dirname(path)][os.path.basename(path)] = ('file', inode)
    elif kind == 'unlink':
        _, path = op
        disk_dirs.get(os.path.dirname(path), {}).pop(os.path.basename(path), None)
    return True


def crash_state(root, ops, cut, rng):
    """What the disk may hold after a power cut before operation `cut`."""
    disk = Disk(root)
    durable_dirs = {path: dict(entries) for path, entries in disk.dirs.items()}
    pending = {}          # folder -> folder operations since its last sync
    written = {}          # path as opened -> inode
    for op in ops[:cut]:
        kind = op[0]
        if kind == 'open':
            _, path, truncate = op
            found = disk.lookup(path)
            if found and found[0] == 'file':
                inode = found[1]
                if truncate:
                    disk.data[inode] = b''
            else:
                inode = disk.new_inode()
                disk.data[inode] = b''
                disk.synced[inode] = b''
                entry = ('create', path, inode)
                entry_op(disk.dirs, entry, None)
                pending.setdefault(os.path.dirname(path), []).append(entry)
            written[path] = inode
        elif kind == 'write':
            _, path, data, offset = op
            inode = written.get(path)
            if inode is None:
                found = disk.lookup(path)
                if not found or found[0] != 'file':
                    continue
                inode = found[1]
            current = disk.data[inode]
            start = len(current) if offset is None else offset
            disk.data[inode] = current[:start].ljust(start, b'\0') + data + current[start + len(data):]
        elif kind == 'truncate':
            _, path, size = op
            inode = written.get(path)
            if inode is not None:
                disk.data[inode] = disk.data[inode][:size].ljust(size, b'\0')
        elif kind == 'fsync':
            _, path = op
            if path in disk.dirs:
                durable_dirs[path] = dict(disk.dirs[path])
                pending[path] = []
            else:
                inode = written.get(path) or (disk.lookup(path) or (None, None))[1]
                if inode is not None:
                    disk.synced[inode] = disk.data[inode]
        elif kind in ('rename', 'unlink', 'mkdir'):
            entry = op
            if entry_op(disk.dirs, entry, None):
                folder = os.path.dirname(op[1])
                pending.setdefault(folder, []).append(entry)
                if kind == 'rename' and os.path.dirname(op[2]) != folder:
                    pending.setdefault(os.path.dirname(op[2]), []).append(entry)
                if kind == 'mkdir':
                    durable_dirs.setdefault(op[1], {})   # empty until it is synced itself
        elif kind == 'link':
            _, source, target = op
            found = disk.lookup(source)
            if found and found[0] == 'file':
                entry = ('link', target, found[1])
                if entry_op(disk.dirs, entry, None):
                    pending.setdefault(os.path.dirname(target), []).append(entry)

    # The folders: what was synced, plus any subset of the rest in any order.
    state = {path: dict(entries) for path, entries in durable_dirs.items()}
    unsynced = list(dict.fromkeys(entry for entries in pending.values() for entry in entries))
    chosen = [entry for entry in unsynced if rng.random() < 0.5]
    rng.shuffle(chosen)
    for entry in chosen:
        entry_op(state, entry, None)

    # The files' data: synced data is there; the rest may be lost, cut or zeroed in blocks.
    contents = {}
    for inode, data in disk.data.items():
        synced = disk.synced.get(inode, b'')
        if data == synced:
            contents[inode] = data
            continue
        fate = rng.randrange(4)
        if fate == 0:
            contents[inode] = synced
        elif fate == 1:
            blocks = len(data) // BLOCK
            contents[inode] = data[:BLOCK * rng.randint(0, blocks)]
        elif fate == 2:
            out = bytearray(data)
            for block in range(0, len(out), BLOCK):
                if rng.random() < 0.5:
                    out[block:block + BLOCK] = bytes(len(out[block:block + BLOCK]))
            contents[inode] = bytes(out)
        else:
            contents[inode] = data
    return state, contents


def lay_out(state, contents, root, target):
    """Writes a crash state under `target`, `root` standing for the recorded folder."""
    def reachable(path):
        while path != root:
            parent = os.path.dirname(path)
            if parent not in state or os.path.basename(path) not in state[parent]:
                return False
            path = parent
        return True

    for folder, entries in state.items():
        if not folder.startswith(root) or not reachable(folder):
            continue
        where = os.path.join(target, os.path.relpath(folder, root))
        os.makedirs(where, exist_ok=True)
        for name, (kind, value) in entries.items():
            if kind == 'file':
                with open(os.path.join(where, name), 'wb') as f:
                    f.write(contents.get(value, b''))


# ---------------------------------------------------------------------------------------------

def stored_names(program, common):
    env = dict(os.environ, VELORA_COMMON_APPDATA=common, VELORA_LOCAL_APPDATA=common + '-local')
    env.pop('XDG_RUNTIME_DIR', None)
    run = subprocess.run([program, 'list', '--json'], env=env, capture_output=True, text=True)
    if run.returncode != 0:
        return None
    return {entry['name'] for entry in json.loads(run.stdout or '[]')}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('states', type=int)
    parser.add_argument('--missing-folder', action='store_true')
    parser.add_argument('--drop-fsync', type=int, default=None,
                        help='replay as if the Nth fsync of the save (from 1) had not been made')
    parser.add_argument('--random-state', type=int, default=1)
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    rng = random.Random(options.random_state)

    work = tempfile.mkdtemp(prefix='kornexa-powercut-')
    try:
        common = os.path.join(work, 'common')
        os.makedirs(common)
        env = dict(os.environ, VELORA_COMMON_APPDATA=common, VELORA_LOCAL_APPDATA=os.path.join(work, 'local'))
        env.pop('XDG_RUNTIME_DIR', None)
        old = set()
        if not options.missing_folder:
            # A list saved twice before, so the save under test has a file and history to replace.
            for i in range(12):
                name = 'Antes%d' % i
                subprocess.run([options.program, 'add', name, '--local', '--folder', '/d/%d' % i], env=env,
                               check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                old.add(name)
        snapshot = os.path.join(work, 'before')
        shutil.copytree(common, snapshot, symlinks=True)
        ops = record(options.program, env, ['add', 'Nueva', '--local', '--folder', '/n'])
        # Paths in the trace name the recorded folder; the model starts from its copy before the save.
        ops = [tuple(x.replace(common, snapshot, 1) if isinstance(x, str) else x for x in op) for op in ops]
        fsyncs = [i for i, op in enumerate(ops) if op[0] == 'fsync']
        if options.drop_fsync is not None:
            dropped = fsyncs[options.drop_fsync - 1]
            print('dropping fsync %d of %d: %s' % (options.drop_fsync, len(fsyncs), ops[dropped][1]))
            ops = ops[:dropped] + ops[dropped + 1:]
        print('recorded %d file-system operations of the save (%d fsyncs)%s'
              % (len(ops), len(fsyncs), ', into a missing folder' if options.missing_folder else ''))

        lost_old = lost_saved = unreadable = 0
        for n in range(options.states):
            cut = rng.randint(0, len(ops)) if n % 4 else len(ops)   # a quarter after success
            state, contents = crash_state(snapshot, ops, cut, rng)
            target = os.path.join(work, 'state')
            shutil.rmtree(target, ignore_errors=True)
            os.makedirs(target)
            lay_out(state, contents, snapshot, target)
            names = stored_names(options.program, target)
            if names is None:
                unreadable += 1
                continue
            if not old <= names:
                lost_old += 1
            if cut == len(ops) and 'Nueva' not in names:
                lost_saved += 1
        print('power-cut run: %d crash states' % options.states)
        print('  states that lost a connection stored before the save:  %d' % lost_old)
        print('  states after success that lost the saved connection:   %d' % lost_saved)
        print('  states the program could not load:                     %d' % unreadable)
        return 0 if lost_old + lost_saved + unreadable == 0 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
