"""Small disks for end-to-end tests, in a mount namespace of the test's own.

A test calls `enter_own_mount_namespace(marker)` before anything else: the
first time it starts itself again under `unshare -m` (private propagation)
and exits with that run's status, or with SKIP (77) where no mount namespace
can be made (not root, or no unshare); inside it returns.  There `mount`
mounts (a tmpfs, say), `small_disk` puts a tmpfs on a bench's folder and
`fill` fills a folder's file system to the brim.
"""
import os
import shutil
import subprocess
import sys

SKIP = 77


def enter_own_mount_namespace(marker):
    if os.environ.get(marker) == "1":
        return
    if shutil.which("unshare") is None:
        print("SKIP: no unshare")
        sys.exit(SKIP)
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        print("SKIP: no mount namespace here: " + probe.stderr.decode(errors="replace").strip())
        sys.exit(SKIP)
    env = dict(os.environ, **{marker: "1"})
    sys.exit(subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv,
                            env=env).returncode)


def mount(*args):
    return subprocess.run(["mount"] + list(args), capture_output=True).returncode == 0


def small_disk(bench, folder, size):
    """A tmpfs of `size` on `folder` (the bench's state folder or one in
    it), unmounted when the bench closes; the script ends as skipped where
    none can be mounted."""
    if not mount("-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder):
        print("SKIP: no tmpfs can be mounted here")
        sys.exit(SKIP)
    bench.mounts.append(folder)


def fill(folder):
    """Writes a filler file until the folder's file system is full."""
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
    try:
        while os.write(fd, b"\0" * 4096) > 0:
            pass
    except OSError:
        pass
    finally:
        os.close(fd)
