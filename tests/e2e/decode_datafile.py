#!/usr/bin/env python3
"""Independent decoder of a data file for the end-to-end tests.

Prints one line per record: "n live f1=v1 f2=v2 ..." (or "n deleted link=L"),
after a header line "records=R deleted=D head=H first=F last=L". Written from
the file layout alone, with no code of the program, so the tests compare the
program's output with a second reading. Usage: decode_datafile.py FILE [OWNER]
"""
import struct
import sys


def owner_key(owner, seed=0x5A3C):
    data = owner.rstrip(" ").encode("latin-1")
    key = seed
    for i in range(0, len(data) - 1, 2):
        key = (key + data[i] + (data[i + 1] << 8)) & 0xFFFF
    return key


def scramble(data, key):
    out = bytearray(data)
    for i in range(0, len(out) - 1, 2):
        out[i] ^= key & 0xFF
        out[i + 1] ^= key >> 8
    return bytes(out)


def decimal(raw, digits, places):
    nibbles = raw.hex()
    negative = int(nibbles[0], 16) & 8
    text = nibbles[1:].lstrip("0") or "0"
    value = int(text) / (10 ** places)
    return ("-" if negative and value else "") + f"{value:.{places}f}"


def main():
    path = sys.argv[1]
    owner = sys.argv[2] if len(sys.argv) > 2 else None
    blob = open(path, "rb").read()
    flags = struct.unpack_from("<H", blob, 2)[0]
    key = owner_key(owner) if owner is not None else 0
    header = blob[:4] + (scramble(blob[4:85], key) if flags & 2 else blob[4:85])
    (keys, count, deleted, nfields, npics, narrays, reclen, data_offset, last, first,
     head) = struct.unpack_from("<BIIHHHHIIII", header, 4)
    pos = 85
    fields = []
    for _ in range(nfields):
        raw = blob[pos:pos + 27]
        raw = scramble(raw, key) if flags & 2 else raw
        ftype, name, off, length, idig, dec, dim, pic = struct.unpack("<B16sHHBBHH", raw)
        fields.append((ftype & 15, name.decode("latin-1").rstrip(), off, length, idig, dec, dim))
        pos += 27
    for _ in range(keys):
        parts = (scramble(blob[pos:pos + 19], key) if flags & 2 else blob[pos:pos + 19])[0]
        pos += 19 + 6 * parts
    for _ in range(npics):
        pos += 2 + struct.unpack_from("<H", blob, pos)[0]
    arrays = []
    for _ in range(narrays):
        own, total, nbytes = struct.unpack_from("<HHH", blob, pos)
        dims = [struct.unpack_from("<HH", blob, pos + 6 + 4 * i) for i in range(total)]
        arrays.append(dims)
        pos += 6 + 4 * total
    assert pos == data_offset, f"descriptor area ends at {pos}, data_offset {data_offset}"
    assert len(blob) == data_offset + count * reclen, "file size"
    print(f"records={count} deleted={deleted} head={head} first={first} last={last}")
    for n in range(count):
        rec = blob[data_offset + n * reclen:data_offset + (n + 1) * reclen]
        status, link = struct.unpack_from("<BI", rec, 0)
        data = rec[5:]
        if flags & 4:
            data = scramble(data, key)
        if status & 0x10:
            print(f"{n + 1} deleted link={link}")
            continue
        values = []
        for ftype, name, off, length, idig, dec, dim in fields:
            if ftype == 7:
                continue
            offsets = [off]
            if dim:
                for count_d, stride in arrays[dim - 1]:
                    offsets = [o + k * stride for o in offsets for k in range(count_d)]
            shown = []
            for o in offsets:
                raw = data[o:o + length]
                if ftype == 1:
                    shown.append(str(struct.unpack("<i", raw)[0]))
                elif ftype == 2:
                    shown.append(repr(struct.unpack("<d", raw)[0]))
                elif ftype in (3, 4):
                    shown.append("'" + raw.decode("latin-1") + "'")
                elif ftype == 5:
                    shown.append(str(raw[0]))
                elif ftype == 6:
                    shown.append(str(struct.unpack("<h", raw)[0]))
                elif ftype == 8:
                    shown.append(decimal(raw, idig + dec, dec))
            values.append(f"{name.split(':')[-1]}=" + ",".join(shown))
        print(f"{n + 1} live " + " ".join(values))


main()
