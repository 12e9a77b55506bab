#!/usr/bin/env python3
"""Draws the macro page's icons for both skins: SVG written here, PNG by rsvg-convert."""
import os, subprocess, sys

ROOT = os.path.dirname(os.path.abspath(__file__))
APP = os.path.join(ROOT, '..', '..', '..', 'app')
SKINS = {'res_black': ('#E6E8EC', '#8A909C', '#3B8EEA'), 'res_white': ('#1B1D22', '#6B7280', '#3B8EEA')}

def arrow(rot):
    return f'<g transform="rotate({rot} 12.5 12.5)"><path d="M12.5 4 L12.5 21 M6 10.5 L12.5 4 L19 10.5" stroke="{{fg}}" stroke-width="2.4" fill="none" stroke-linecap="round" stroke-linejoin="round"/></g>'

ICONS = {
    # 20 x 20: kinds of step
    'KB2': (20, '<rect x="1.5" y="4.5" width="17" height="11" rx="2" fill="none" stroke="{fg}" stroke-width="1.6"/>'
                '<path d="M5 8h1.5M9.2 8h1.5M13.5 8h1.5M6 12h8" stroke="{fg}" stroke-width="1.6" stroke-linecap="round"/>'),
    'mouse': (20, '<rect x="5" y="2" width="10" height="16" rx="5" fill="none" stroke="{fg}" stroke-width="1.6"/>'
                  '<path d="M10 5v3.5" stroke="{accent}" stroke-width="1.8" stroke-linecap="round"/>'),
    'move': (20, '<path d="M10 2v16M2 10h16M10 2l-2.5 2.5M10 2l2.5 2.5M10 18l-2.5-2.5M10 18l2.5-2.5M2 10l2.5-2.5M2 10l2.5 2.5M18 10l-2.5-2.5M18 10l-2.5 2.5" stroke="{fg}" stroke-width="1.6" fill="none" stroke-linecap="round"/>'),
    # 25 x 25: states
    'KeyDown': (25, '<path d="M12.5 5v13M7 13l5.5 5.5L18 13" stroke="{accent}" stroke-width="2.4" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'),
    'KeyUp': (25, '<path d="M12.5 20V7M7 12l5.5-5.5L18 12" stroke="{muted}" stroke-width="2.4" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'),
    '1': (25, arrow(225)),   # left and down
    '2': (25, arrow(315)),   # left and up
    '3': (25, arrow(135)),   # right and down
    '4': (25, arrow(45)),    # right and up
    # tree
    'folder': (20, '<path d="M2.5 5.5h5l1.8 2h8.2v8.5h-15z" fill="none" stroke="{muted}" stroke-width="1.6" stroke-linejoin="round"/>'),
    'macro': (16, '<circle cx="8" cy="8" r="5.5" fill="none" stroke="{accent}" stroke-width="1.6"/><circle cx="8" cy="8" r="1.8" fill="{accent}"/>'),
}

for skin, (fg, muted, accent) in SKINS.items():
    out = os.path.join(APP, skin, 'MacroVantle', 'png')
    os.makedirs(out, exist_ok=True)
    for name, (size, body) in ICONS.items():
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">'
               + body.format(fg=fg, muted=muted, accent=accent).replace('{fg}', fg) + '</svg>')
        subprocess.run(['rsvg-convert', '-o', os.path.join(out, name + '.png')], input=svg.encode(), check=True)
print('macro icons written', file=sys.stderr)
