#!/usr/bin/env python3
"""The lint gate: clang-tidy with the checks of .clang-tidy over the project's own sources
(src/ and tools/) of a configured and built tree, zero findings allowed.

Usage: check-tidy.py [BUILD_DIR]   (default: build; the tree must have been built, so that the
generated headers exist and Ninja knows every file's dependencies)

Each file's result is kept in a cache (~/.cache/pelnor-tidy) under a key made of the clang-tidy
version, the configuration, the compile command and the contents of every project file the
translation unit reads (none of it with the checkout's path, so other clones share it); a later run checks again only what changed. A fresh machine checks
everything (a few minutes on two cores).
"""

import concurrent.futures
import hashlib
import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CHECKED = ("src/", "tools/")


def dependencies(build: pathlib.Path) -> dict:
    """Object file (relative to the build) -> the files its compilation read, from Ninja."""
    listing = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True,
                             text=True, check=True).stdout
    result, current = {}, None
    for line in listing.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(":", 1)[0]
            result[current] = []
        elif current is not None:
            result[current].append(line.strip())
    return result


def digest_of_file(path: str, cache: dict) -> str:
    if path not in cache:
        try:
            cache[path] = hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()
        except OSError:
            cache[path] = "missing"
    return cache[path]


def main() -> int:
    build = (ROOT / (sys.argv[1] if len(sys.argv) > 1 else "build")).resolve()
    commands = json.loads((build / "compile_commands.json").read_text())
    deps = dependencies(build)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True,
                             check=True).stdout
    config = (ROOT / ".clang-tidy").read_bytes()
    cache_dir = pathlib.Path(os.environ.get("XDG_CACHE_HOME", pathlib.Path.home() / ".cache"))
    cache_dir = cache_dir / "pelnor-tidy"
    cache_dir.mkdir(parents=True, exist_ok=True)

    file_digests: dict = {}
    units = []
    for entry in commands:
        source = pathlib.Path(entry["file"]).resolve()
        relative = source.relative_to(ROOT).as_posix() if source.is_relative_to(ROOT) else ""
        if not relative.startswith(CHECKED):
            continue
        read = deps.get(entry.get("output", ""), [])
        key = hashlib.sha256()
        # Keyed without the checkout's own path, so that another clone reuses the results.
        key.update(version.encode() + config + entry["command"].replace(str(ROOT), "@").encode())
        key.update(digest_of_file(str(source), file_digests).encode())
        for path in read:
            resolved = (build / path).resolve() if not os.path.isabs(path) else pathlib.Path(path)
            # System headers change only with packages, which the compiler version stands for.
            if resolved.is_relative_to(ROOT):
                key.update(resolved.relative_to(ROOT).as_posix().encode())
                key.update(digest_of_file(str(resolved), file_digests).encode())
        units.append((relative, str(source), cache_dir / key.hexdigest()))

    def check(unit):
        relative, source, cached = unit
        if cached.exists():
            return relative, cached.read_text(), True
        run = subprocess.run(["clang-tidy", "-p", str(build), "--quiet", source],
                             capture_output=True, text=True)
        findings = "\n".join(line for line in run.stdout.splitlines()
                             if line.strip() and "warnings generated" not in line)
        if run.returncode != 0 and not findings:
            findings = f"{relative}: clang-tidy failed:\n{run.stderr.strip()}"
        if run.returncode == 0 or findings:
            cached.write_text(findings)
        return relative, findings, False

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(check, units))

    found = [(relative, text) for relative, text, _ in results if text.strip()]
    reused = sum(1 for _, _, from_cache in results if from_cache)
    for relative, text in found:
        print(text)
    print(f"tidy: {len(units)} files ({reused} results reused from the cache), "
          f"{len(found)} with findings")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
