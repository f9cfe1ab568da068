"""A file system in memory that loses writes: while the flag file given to it
exists, every byte written past LIMIT of a file is stored as zero, and the
write is reported done all the same, as a counterfeit or worn stick does. Its
reads are never served from the kernel's cache (direct_io), so what a reader
gets is what it stored.

    lossy_fs.py MOUNTPOINT FLAGFILE LIMIT

Runs in the foreground, one request at a time, until unmounted."""

import errno
import os
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class Node:
    def __init__(self, mode):
        now = time.time()
        self.mode = mode
        self.data = bytearray()
        self.children = {} if stat.S_ISDIR(mode) else None
        self.times = [now, now, now]  # access, modification, change


class LossyFs(Operations):
    def __init__(self, flag, limit):
        self.flag = flag
        self.limit = limit
        self.root = Node(stat.S_IFDIR | 0o755)

    def _find(self, path):
        node = self.root
        for part in filter(None, path.split("/")):
            if node.children is None or part not in node.children:
                raise FuseOSError(errno.ENOENT)
            node = node.children[part]
        return node

    def _parent(self, path):
        head, name = os.path.split(path.rstrip("/"))
        parent = self._find(head)
        if parent.children is None:
            raise FuseOSError(errno.ENOTDIR)
        return parent, name

    def getattr(self, path, fh=None):
        node = self._find(path)
        size = len(node.data) if node.children is None else 4096
        return {"st_mode": node.mode, "st_nlink": 2 if node.children is not None else 1,
                "st_size": size, "st_uid": os.getuid(), "st_gid": os.getgid(),
                "st_atime": node.times[0], "st_mtime": node.times[1],
                "st_ctime": node.times[2], "st_blocks": (size + 511) // 512}

    def readdir(self, path, fh):
        return [".", ".."] + list(self._find(path).children)

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 65536, "f_bfree": 65536,
                "f_bavail": 65536, "f_files": 65536, "f_ffree": 65536, "f_namemax": 255}

    def mkdir(self, path, mode):
        parent, name = self._parent(path)
        if name in parent.children:
            raise FuseOSError(errno.EEXIST)
        parent.children[name] = Node(stat.S_IFDIR | mode)

    def rmdir(self, path):
        parent, name = self._parent(path)
        if self._find(path).children:
            raise FuseOSError(errno.ENOTEMPTY)
        del parent.children[name]

    def create(self, path, mode, fi=None):
        parent, name = self._parent(path)
        parent.children[name] = Node(stat.S_IFREG | (mode & 0o7777))
        return 0

    def open(self, path, flags):
        self._find(path)
        return 0

    def read(self, path, size, offset, fh):
        return bytes(self._find(path).data[offset:offset + size])

    def write(self, path, data, offset, fh):
        node = self._find(path)
        stored = bytearray(data)
        if os.path.exists(self.flag):
            for i in range(max(0, self.limit - offset), len(stored)):
                stored[i] = 0
        if len(node.data) < offset:
            node.data.extend(bytes(offset - len(node.data)))
        node.data[offset:offset + len(stored)] = stored
        node.times[1] = node.times[2] = time.time()
        return len(data)

    def truncate(self, path, length, fh=None):
        node = self._find(path)
        del node.data[length:]
        node.data.extend(bytes(length - len(node.data)))

    def unlink(self, path):
        parent, name = self._parent(path)
        if name not in parent.children:
            raise FuseOSError(errno.ENOENT)
        del parent.children[name]

    def rename(self, old, new):
        old_parent, old_name = self._parent(old)
        new_parent, new_name = self._parent(new)
        if old_name not in old_parent.children:
            raise FuseOSError(errno.ENOENT)
        new_parent.children[new_name] = old_parent.children.pop(old_name)

    def chmod(self, path, mode):
        node = self._find(path)
        node.mode = (node.mode & ~0o7777) | (mode & 0o7777)

    def chown(self, path, uid, gid):
        pass

    def utimens(self, path, times=None):
        node = self._find(path)
        now = time.time()
        node.times[0], node.times[1] = times if times else (now, now)

    def fsync(self, path, datasync, fh):
        return 0

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        return 0


if __name__ == "__main__":
    mountpoint, flag, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
    FUSE(LossyFs(flag, limit), mountpoint, foreground=True, direct_io=True, nothreads=True)
