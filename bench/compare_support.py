"""What bench/compare-yol.py and bench/compare-yld.py share."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def snapshot(folder):
    """Every file under folder, by its path relative to folder, with its bytes."""
    files = {}
    for dirpath, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(dirpath, n)
            with open(p, "rb") as f:
                files[os.path.relpath(p, folder)] = f.read()
    return files


def split_arguments(argv, options):
    """Sets options[NAME] from each "NAME VALUE" pair of argv whose NAME options holds; returns
    the other arguments."""
    positional = []
    i = 0
    while i < len(argv):
        if argv[i] in options:
            options[argv[i]] = argv[i + 1]
            i += 2
        else:
            positional.append(argv[i])
            i += 1
    return positional
