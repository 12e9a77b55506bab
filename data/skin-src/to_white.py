#!/usr/bin/env python3
"""Writes the light skin's copy of dark skin files: the same layout, the light palette."""
import re, sys, os

MAP = {'#FF1B1D22': '#FFF4F5F7', '#FF24272E': '#FFFFFFFF', '#FF2C3038': '#FFE8EAEE',
       '#FFE6E8EC': '#FF1B1D22', '#FF8A909C': '#FF6B7280'}
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'app')
for name in sys.argv[1:]:
    text = open(os.path.join(ROOT, 'res_black', name), encoding='utf-8').read()
    text = re.sub('|'.join(re.escape(k) for k in MAP), lambda m: MAP[m.group(0)], text)
    open(os.path.join(ROOT, 'res_white', name), 'w', encoding='utf-8').write(text)
