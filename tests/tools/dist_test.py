#!/usr/bin/env python3
"""make dist: the source release holds exactly the tracked files, the same bytes every time."""
import hashlib
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

root = Path(sys.argv[1])


def git(*args):
    return subprocess.run(["git", "-C", str(root), *args], check=True, capture_output=True, text=True).stdout


try:
    git("rev-parse", "--verify", "HEAD")
except (subprocess.CalledProcessError, FileNotFoundError):
    print("not a git checkout: nothing to release")
    sys.exit(77)

with tempfile.TemporaryDirectory() as out:
    hashes = []
    for n in range(2):
        folder = Path(out) / f"run{n}"
        made = subprocess.run(["bash", str(root / "tools/dist.sh"), str(folder)], check=True,
                              capture_output=True, text=True).stdout.strip().splitlines()[-1]
        hashes.append(hashlib.sha256(Path(made).read_bytes()).hexdigest())
    assert hashes[0] == hashes[1], f"two runs differ: {hashes}"

    version = Path(made).name.removeprefix("pinewick-").removesuffix(".tar.gz")
    with tarfile.open(made) as tar:
        members = tar.getmembers()
    prefix = f"pinewick-{version}/"
    files = sorted(m.name.removeprefix(prefix) for m in members if m.isfile() or m.issym())
    tracked = sorted(git("ls-tree", "-r", "--name-only", "HEAD").splitlines())
    assert all((m.name + "/").startswith(prefix) or m.name == "pax_global_header" for m in members), \
        "every entry lies in the release's folder"
    missing, extra = sorted(set(tracked) - set(files)), sorted(set(files) - set(tracked))
    assert not missing and not extra, f"missing {missing[:5]}, not tracked {extra[:5]}"
    owners = {(m.uid, m.gid, m.uname, m.gname) for m in members}
    assert owners == {(0, 0, "root", "root")}, f"owners {owners}"
    commit_time = int(git("log", "-1", "--format=%ct", "HEAD"))
    assert {m.mtime for m in members if m.name != "pax_global_header"} == {commit_time}
print(f"{len(files)} tracked files, sha256 {hashes[0]}")
