#!/usr/bin/env python3
"""Runs every command of docs/from-other-assemblers.md as a reader would: the source blocks
saved under the names the commands give them, then each command in a copy of the examples
folder, in the chapter's order; then the table's commands in a fresh copy. Fails when a command
fails or a file does not come out as the chapter says.

    chapter_commands.py BINARY_DIR SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

binaries, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
doc = open(os.path.join(source, 'docs', 'from-other-assemblers.md')).read()
env = dict(os.environ, PATH=binaries + os.pathsep + os.environ['PATH'], SOURCE_DATE_EPOCH='0')
PROGRAMS = ('yol', 'yld', 'ydisk', 'mkdir', 'printf', 'od', 'tr', 'sed')
failures = []


scratch = tempfile.TemporaryDirectory(prefix='yol-chapter-')


def copy_of_examples():
    where = tempfile.mkdtemp(dir=scratch.name)
    shutil.copytree(os.path.join(source, 'examples'), where, dirs_exist_ok=True)
    return where


def run(command, where):
    r = subprocess.run(['bash', '-c', command], cwd=where, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        failures.append(f'{command}: exit status {r.returncode}\n{r.stdout[-1500:]}{r.stderr[-1500:]}')
    return r


def expect(ok, what):
    if not ok:
        failures.append(what)


def read(where, name):
    with open(os.path.join(where, name), 'rb') as f:
        return f.read()


work = copy_of_examples()
# The source blocks, in order, are the files the commands after them assemble.
blocks = re.findall(r'```\n(.*?)```', doc, re.S)
names = ['cond.yol', 'loops.yol', 'saved.yol']
expect(len(blocks) == len(names), f'{len(blocks)} source blocks, expected {len(names)}')
for name, text in zip(names, blocks):
    with open(os.path.join(work, name), 'w') as f:
        f.write(text)
with open(os.path.join(work, 'font.bin'), 'wb') as f:
    f.write(bytes(range(0x3F, 0x3F + 40)))

commands = []
for line in re.sub(r'```.*?```', '', doc, flags=re.S).split('\n'):
    m = re.match(r'^ {4,6}(\S.*)$', line)
    if m and m.group(1).split()[0] in PROGRAMS:
        commands.append(m.group(1))
# The binary file is turned into BYTE lines before the source that COPYs them is assembled.
commands.sort(key=lambda c: not c.startswith('od '))
for command in commands:
    r = run(command, work)
    if command.startswith('printf'):
        expect(r.stdout == '>A5F0\n', f'{command} printed {r.stdout!r}')

records = read(work, 'hello.x99').count(b'\n')
expect(read(work, 'hello.obj') == read(work, 'hello.x99').replace(b'\n', b''), 'hello.obj')
expect(len(read(work, 'hello.obj')) == 80 * records, 'hello.obj is not 80 bytes a record')
expect(read(work, 'hello.txt') == read(work, 'hello.x99').replace(b'\n', b'\r\n'), 'hello.txt')
for back in ('hello-back.x99', 'hello-again.x99'):
    expect(read(work, back) == read(work, 'hello.x99'), f'{back} differs from hello.x99')
expect(sorted(os.listdir(os.path.join(work, 'share'))) == ['HELLO', 'TYPER1', 'TYPER2', 'TYPER3'],
       'share/ holds other files')
saved = read(work, 'SAVED1')
expect(saved[:6] == bytes([0, 0, 0, 6 + 80, 0xA0, 0]), 'SAVED1 is not one file of >A000->A04F')
expect(saved[6 + 0x28:] == bytes(range(0x3F, 0x3F + 40)), 'SAVED1 does not end with the font')
listing = run('ydisk list work.dsk', work).stdout
for name in ('HELLO ', 'HELLOO', 'TYPER1', 'TYPER2', 'TYPER3'):
    expect('\n' + name in listing, f'{name} is not on work.dsk:\n{listing}')

# The table's commands, in a fresh copy, after the assemblies the sections show.
table = copy_of_examples()
for command in ('yol -otyper typer', 'yol -otyper_screen typer_screen',
                'yol -otyper_keys typer_keys', 'yol -ohellocart hellocart'):
    run(command, table)
cells = re.findall(r'^\| [^|]+ \| (`.*`) \|$', doc, re.M)
expect(len(cells) == 8, f'{len(cells)} tasks in the table, expected 8')
for cell in cells:
    for command in re.findall(r'`([^`]+)`', cell):
        run(command, table)

for f in failures:
    print('FAILED:', f)
print(f'{len(commands)} commands of the sections, {len(cells)} tasks of the table,'
      f' {len(failures)} failures')
sys.exit(1 if failures else 0)
