#!/usr/bin/env python3
"""Total time of one event in a rustc self-profile (`-Zself-profile`), read
straight from the .mm_profdata file (format version 9: pages of events,
string data and string index; events of 32 bytes).

  self_profile.py FILE.mm_profdata [EVENT]   prints milliseconds (default
                                              EVENT: expand_proc_macro)
"""
import collections
import struct
import sys

FIRST_REGULAR_STRING_ID = 100000003


def event_total_ms(path, event):
    data = open(path, "rb").read()
    if data[:4] != b"MMPD" or struct.unpack_from("<I", data, 4)[0] != 9:
        raise SystemExit(f"{path}: not a self-profile of format version 9")
    streams = collections.defaultdict(bytearray)
    pos = 8
    while pos < len(data):
        tag = data[pos]
        size = struct.unpack_from("<I", data, pos + 1)[0]
        streams[tag] += data[pos + 5:pos + 5 + size]
        pos += 5 + size
    events, strings, index = bytes(streams[0]), bytes(streams[1]), bytes(streams[2])
    addr = {}
    for k in range(8, len(index) - 15, 16):
        sid, at = struct.unpack_from("<QQ", index, k)
        addr[sid] = at

    def text(sid):
        at = addr.get(sid, sid - FIRST_REGULAR_STRING_ID)
        out = bytearray()
        while strings[at] != 0xFF:
            if strings[at] == 0xFE:  # a reference to another string
                out += text(struct.unpack_from("<Q", strings, at + 1)[0])
                at += 9
            else:
                out.append(strings[at])
                at += 1
        return bytes(out)

    names = {}
    total = 0
    want = event.encode()
    for k in range(8, len(events) - 31, 32):
        _kind, eid, _thread, lo1, lo2, hi = struct.unpack_from("<QQIIII", events, k)
        if eid not in names:
            try:
                names[eid] = text(eid).split(b"\x1e")[0]
            except (IndexError, struct.error):
                names[eid] = b""
        start = lo1 | ((hi >> 16) << 32)
        end = lo2 | ((hi & 0xFFFF) << 32)
        if names[eid] == want and end >= start:
            total += end - start
    return total / 1e6


if __name__ == "__main__":
    print(f"{event_total_ms(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else 'expand_proc_macro'):.2f}")
