#!/usr/bin/env python3
"""Adds made-up postings to a demo company, so the screenshots of the sales charts have months to
show: this year up to today and the whole year before, for the demo's customers and articles.

  scripts/screenshot_sales.py DATADIR YEAR

The demo posts only what it finalises today. The rows are appended to UMS<YEAR>.DBF (and a new
UMS<YEAR-1>.DBF with the same fields); the index files (and their journals) are removed, so the program builds them
anew when it opens the tables. Only for pictures: real postings come from finalised invoices."""
import datetime
import os
import random
import struct
import sys


def read_table(path):
    with open(path, 'rb') as f:
        data = f.read()
    count, header_len, record_len = struct.unpack('<IHH', data[4:12])
    fields = []
    pos = 32
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b'\0')[0].decode('ascii')
        ftype = chr(data[pos + 11])
        length, decimals = data[pos + 16], data[pos + 17]
        fields.append((name, ftype, length, decimals))
        pos += 32
    return data, count, header_len, record_len, fields


def field_values(data, header_len, record_len, count, fields, name):
    offset = 1
    for n, _t, length, _d in fields:
        if n == name:
            break
        offset += length
    out = set()
    for i in range(count):
        start = header_len + i * record_len + offset
        text = data[start:start + length].strip()
        if text:
            out.add(int(float(text)))
    return sorted(out)


def write_table(path, header, records, record_len):
    header = bytearray(header)
    today = datetime.date.today()
    header[1:4] = bytes([today.year - 1900, today.month, today.day])
    header[4:8] = struct.pack('<I', len(records))
    with open(path, 'wb') as f:
        f.write(header)
        for r in records:
            assert len(r) == record_len
            f.write(r)
        f.write(b'\x1a')


def record(fields, values):
    out = b' '
    for name, ftype, length, decimals in fields:
        v = values[name]
        if ftype == 'D':
            text = v.strftime('%Y%m%d')
        elif decimals:
            text = ('%.*f' % (decimals, v)).rjust(length)
        else:
            text = str(int(v)).rjust(length)
        out += text.encode('ascii')[:length].ljust(length)
    return out


def main():
    data_dir, year = sys.argv[1], int(sys.argv[2])
    path = os.path.join(data_dir, 'UMS%d.DBF' % year)
    data, count, header_len, record_len, fields = read_table(path)
    existing = [data[header_len + i * record_len:header_len + (i + 1) * record_len] for i in range(count)]
    customers = field_values(data, header_len, record_len, count, fields, 'KNDNR')
    articles = field_values(data, header_len, record_len, count, fields, 'ARTNR')
    # Every customer and article of the demo, not only those it posted today.
    knd = os.path.join(os.path.dirname(os.path.normpath(data_dir)), 'KND.DBF')
    if not os.path.exists(knd):
        knd = os.path.join(data_dir, 'KND.DBF')
    if os.path.exists(knd):
        d, c, h, r, f = read_table(knd)
        customers = field_values(d, h, r, c, f, 'KNDNR') or customers
    art = os.path.join(data_dir, 'ART.DBF')
    if os.path.exists(art):
        d, c, h, r, f = read_table(art)
        articles = field_values(d, h, r, c, f, 'ARTNR') or articles
    rng = random.Random(20250301)
    today = datetime.date.today()
    order = 90000

    def postings(y, last):
        nonlocal order
        out = []
        day = datetime.date(y, 1, 2)
        while day <= last:
            season = 1.0 + 0.5 * (day.month in (3, 4, 5, 9, 10, 11))
            for _ in range(rng.randint(1, 4)):
                order += 1
                # A few customers buy most: the top ten stand out.
                k = customers[min(int(rng.expovariate(0.25)), len(customers) - 1)]
                for _p in range(rng.randint(1, 3)):
                    credit = rng.random() < 0.05
                    qty = float(rng.randint(1, 12)) * (-1 if credit else 1)
                    net = round(qty * rng.uniform(8, 120) * season, 2)
                    out.append(record(fields, {'DATUM': day, 'ARTNR': rng.choice(articles), 'KNDNR': k,
                                               'MENGE': qty, 'UMSNTO': net, 'MWST': 20,
                                               'AUFTRAG': order, 'TYPNR': order}))
            day += datetime.timedelta(days=rng.randint(1, 3))
        return out

    this_year = postings(year, today - datetime.timedelta(days=1) if today.year == year else datetime.date(year, 12, 31))
    last_year = postings(year - 1, datetime.date(year - 1, 12, 31))
    header = data[:header_len]
    write_table(path, header, existing + this_year, record_len)
    write_table(os.path.join(data_dir, 'UMS%d.DBF' % (year - 1)), header, last_year, record_len)
    for y in (year, year - 1):
        for ext in ('CDX', 'CDJ'):  # the index and its journal
            index = os.path.join(data_dir, 'UMS%d.%s' % (y, ext))
            if os.path.exists(index):
                os.remove(index)
    print('added %d postings to UMS%d and %d to UMS%d' % (len(this_year), year, len(last_year), year - 1))


if __name__ == '__main__':
    main()
