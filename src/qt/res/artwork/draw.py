#!/usr/bin/env python3
"""Draws the interface's artwork as SVG files: the icons, the images and the frames of the spinner.

Every picture is made of a few shapes on a 64 x 64 grid (the images on their own grids), in one palette, so that
the set looks like one hand drew it. render.sh turns the SVG files into the PNG files and the MNG movie that the
resource bundle holds; run it after changing this file and commit what it writes.

    python3 draw.py <folder for the SVG files>
"""
import math
import os
import sys

INK = "#2b4f6e"        # the lines of every icon
ACCENT = "#1c9a8f"     # the active page buttons, confirmations, the coin
ACCENT_DARK = "#0f5f73"
TESTNET = "#e08a1e"    # everything that marks the test network
TESTNET_DARK = "#a3520c"
GOOD = "#2e9e4f"
BAD = "#c9392f"
WARN = "#e3a21a"
MUTED = "#b8c2cc"
WHITE = "#ffffff"

STROKE = 'fill="none" stroke="{c}" stroke-width="{w}" stroke-linecap="round" stroke-linejoin="round"'


def stroke(d, color=INK, width=5):
    return f'<path d="{d}" {STROKE.format(c=color, w=width)}/>'


def fill(d, color=INK):
    return f'<path d="{d}" fill="{color}"/>'


def circle(cx, cy, r, color=INK, width=5, filled=False):
    if filled:
        return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{color}"/>'
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" {STROKE.format(c=color, w=width)}/>'


def rect(x, y, w, h, rx=4, color=INK, width=5, filled=False):
    if filled:
        return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{color}"/>'
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" {STROKE.format(c=color, w=width)}/>'


def svg(body, size=64, grid=64, height=None, grid_height=None):
    height = height or size
    grid_height = grid_height or grid
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{height}" '
            f'viewBox="0 0 {grid} {grid_height}">\n{body}\n</svg>\n')


# --- the glyphs: each returns the SVG body in the given line colour ---------------------------------------------

def g_add(c):
    return stroke("M32 14 V50 M14 32 H50", c, 6)


def g_remove(c):
    return stroke("M16 20 H48 M26 20 V14 H38 V20 M20 20 L23 52 H41 L44 20 M28 28 V44 M36 28 V44", c)


def g_edit(c):
    return stroke("M14 50 L17 39 L41 15 L49 23 L25 47 Z M36 20 L44 28", c)


def g_editcopy(c):
    return rect(24, 22, 26, 30, 4, c) + stroke("M16 42 V16 Q16 12 20 12 H40", c)


def g_editpaste(c):
    return (rect(16, 14, 32, 40, 4, c) + rect(25, 10, 14, 9, 3, c, 4)
            + stroke("M24 32 H40 M24 42 H36", c, 4))


def g_filesave(c):
    return stroke("M32 12 V38 M21 28 L32 39 L43 28 M14 42 V52 H50 V42", c)


def g_export(c):
    return stroke("M32 40 V12 M21 23 L32 12 L43 23 M14 36 V52 H50 V36", c)


def g_quit(c):
    return stroke("M32 12 V32 M21 19 A17 17 0 1 0 43 19", c)


def g_close(c):
    return stroke("M20 20 L44 44 M44 20 L20 44", c, 6)


def g_min(c):
    return stroke("M18 42 H46", c, 6)


def g_max(c):
    return rect(18, 18, 28, 28, 3, c, 5)


def g_key(c):
    return circle(22, 32, 9, c) + stroke("M31 32 H52 M44 32 V41 M51 32 V39", c)


def gear_path(cx, cy, r_out, r_in, teeth):
    points = []
    for i in range(teeth * 2):
        a0 = math.pi * i / teeth - math.pi / (teeth * 4)
        a1 = math.pi * i / teeth + math.pi / (teeth * 4)
        r = r_out if i % 2 == 0 else r_in
        points.append((cx + r * math.cos(a0), cy + r * math.sin(a0)))
        points.append((cx + r * math.cos(a1), cy + r * math.sin(a1)))
    return "M" + " L".join(f"{x:.1f} {y:.1f}" for x, y in points) + " Z"


def g_options(c):
    return stroke(gear_path(32, 32, 21, 15, 8), c, 4) + circle(32, 32, 6, c, 4)


def g_qrcode(c):
    body = ""
    for x, y in ((12, 12), (36, 12), (12, 36)):
        body += rect(x, y, 16, 16, 2, c, 4) + rect(x + 5, y + 5, 6, 6, 1, c, filled=True)
    for x, y in ((38, 38), (46, 38), (38, 46), (46, 50), (50, 42)):
        body += rect(x, y, 5, 5, 1, c, filled=True)
    return body


def g_debugwindow(c):
    return rect(10, 14, 44, 36, 5, c) + stroke("M18 26 L25 32 L18 38 M29 40 H40", c, 4)


def g_connect(n):
    body = ""
    for i in range(4):
        height = 10 + i * 9
        color = ACCENT if i < n else MUTED
        body += rect(12 + i * 11, 52 - height, 7, height, 2, color, filled=True)
    return body


def g_lock(c, open_):
    shackle = "M22 30 V22 A10 10 0 0 1 42 22 V24" if open_ else "M22 30 V22 A10 10 0 0 1 42 22 V30"
    return stroke(shackle, c) + rect(16, 30, 32, 22, 4, c, filled=True) + circle(32, 40, 3, WHITE, filled=True)


def g_sprout(c):
    return (stroke("M32 54 V30", c)
            + fill("M32 34 C32 22 22 14 12 14 C12 26 20 34 32 34 Z", c)
            + fill("M32 30 C32 20 40 12 52 12 C52 24 44 30 32 30 Z", c))


def g_staking_off(c):
    return g_sprout(MUTED) + stroke("M14 14 L50 50", BAD, 5)


def g_check_circle(color):
    return circle(32, 32, 22, color, filled=True) + stroke("M21 33 L29 41 L44 24", WHITE, 6)


def g_transaction(n):
    """A clock face that fills as confirmations arrive: 0 of 5 to 5 of 5."""
    body = circle(32, 32, 21, MUTED, 4)
    if n > 0:
        angle = 2 * math.pi * n / 6
        x = 32 + 21 * math.sin(angle)
        y = 32 - 21 * math.cos(angle)
        large = 1 if angle > math.pi else 0
        body += fill(f"M32 32 L32 11 A21 21 0 {large} 1 {x:.1f} {y:.1f} Z", WARN if n < 3 else ACCENT)
    return body + circle(32, 32, 21, INK, 3)


def g_conflicted():
    return (fill("M32 9 L57 53 H7 Z", BAD) + stroke("M32 25 V38", WHITE, 6)
            + circle(32, 46, 3.5, WHITE, filled=True))


def g_tx_input():
    return stroke("M32 10 V36 M21 26 L32 37 L43 26", GOOD, 6) + stroke("M12 42 V52 H52 V42", INK)


def g_tx_output():
    return stroke("M32 38 V10 M21 21 L32 10 L43 21", BAD, 6) + stroke("M12 42 V52 H52 V42", INK)


def g_tx_inout():
    return (stroke("M12 22 H48 M40 14 L48 22 L40 30", GOOD, 5)
            + stroke("M52 42 H16 M24 34 L16 42 L24 50", BAD, 5))


def g_tx_mined():
    # A block of the chain, seen from a corner, with a spark where it was found.
    return (fill("M32 18 L50 27 L32 36 L14 27 Z", ACCENT) + fill("M14 27 L32 36 V54 L14 45 Z", ACCENT_DARK)
            + fill("M50 27 L32 36 V54 L50 45 Z", INK)
            + stroke("M50 6 V14 M46 10 H54", WARN, 3))


def g_message(c):
    return rect(10, 16, 44, 32, 4, c) + stroke("M12 19 L32 35 L52 19", c, 4)


def g_sidestake(c):
    return (fill("M30 34 V12 A22 22 0 1 0 52 34 Z", c)
            + fill("M36 28 V8 A20 20 0 0 1 56 28 Z", ACCENT if c != WHITE else WHITE))


def g_history(c):
    return (stroke("M14 32 A18 18 0 1 0 19 19", c) + stroke("M12 12 L19 19 L12 22", c, 4)
            + stroke("M32 21 V32 L40 38", c, 4))


def g_overview(c):
    return (rect(12, 12, 18, 18, 3, c, 4) + rect(34, 12, 18, 18, 3, c, 4)
            + rect(12, 34, 18, 18, 3, c, 4) + rect(34, 34, 18, 18, 3, c, filled=True))


def g_send(c):
    return stroke("M10 30 L54 12 L44 52 L30 38 Z M30 38 L54 12", c, 4) + stroke("M30 38 V50 L36 43", c, 4)


def g_receiving(c):
    return stroke("M32 10 V32 M23 24 L32 33 L41 24", c) + stroke("M10 38 H22 L26 44 H38 L42 38 H54 V52 H10 Z", c, 4)


def g_address_book(c):
    return (rect(16, 10, 34, 44, 4, c) + stroke("M12 20 H20 M12 32 H20 M12 44 H20", c, 4)
            + circle(34, 27, 6, c, 4) + stroke("M24 44 Q34 30 44 44", c, 4))


def active(glyph):
    """The active state of a page or window button: the glyph in white on the accent colour."""
    return rect(2, 2, 60, 60, 12, ACCENT, filled=True) + glyph(WHITE)


def coin(primary, dark, size_hint=64):
    """The Tovalint coin: a disc with a stake driven into it, the mark of proof of stake."""
    grad_id = "g" + primary.strip("#")
    return (f'<defs><linearGradient id="{grad_id}" x1="0" y1="0" x2="1" y2="1">'
            f'<stop offset="0" stop-color="{primary}"/><stop offset="1" stop-color="{dark}"/>'
            f'</linearGradient></defs>'
            f'<circle cx="32" cy="32" r="29" fill="url(#{grad_id})"/>'
            + circle(32, 32, 24, WHITE, 2.5).replace('stroke="#ffffff"', 'stroke="#ffffff" stroke-opacity="0.55"')
            + fill("M18 18 H46 V25 H36 V40 L32 50 L28 40 V25 H18 Z", WHITE))


ICONS = {
    "add": g_add(INK), "remove": g_remove(INK), "edit": g_edit(INK), "editcopy": g_editcopy(INK),
    "editpaste": g_editpaste(INK), "filesave": g_filesave(INK), "export": g_export(INK), "quit": g_quit(INK),
    "close": g_close(INK), "close_s": rect(2, 2, 60, 60, 12, BAD, filled=True) + g_close(WHITE),
    "min": g_min(INK), "min_s": active(g_min), "max": g_max(INK), "key": g_key(INK), "options": g_options(INK),
    "qrcode": g_qrcode(INK), "debugwindow": g_debugwindow(INK),
    "lock_closed": g_lock(INK, False), "lock_open": g_lock(WARN, True),
    "staking_on": g_sprout(GOOD), "staking_off": g_staking_off(INK),
    "synced": g_check_circle(GOOD), "transaction_confirmed": g_check_circle(ACCENT),
    "transaction_conflicted": g_conflicted(),
    "tx_input": g_tx_input(), "tx_output": g_tx_output(), "tx_inout": g_tx_inout(), "tx_mined": g_tx_mined(),
    "message": g_message(INK), "message_s": active(g_message),
    "sidestake": g_sidestake(INK), "sidestake_s": active(g_sidestake),
    "history": g_history(INK), "history_s": active(g_history),
    "overview": g_overview(INK), "overview_s": active(g_overview),
    "send": g_send(INK), "send_s": active(g_send),
    "receiving_addresses": g_receiving(INK), "receiving_addresses_s": active(g_receiving),
    "address-book": g_address_book(INK), "address-book_s": active(g_address_book),
    "ardlume": coin(ACCENT, ACCENT_DARK), "ardlume_testnet": coin(TESTNET, TESTNET_DARK),
    "toolbar": coin(ACCENT, ACCENT_DARK), "toolbar_testnet": coin(TESTNET, TESTNET_DARK),
}
for n in range(5):
    ICONS[f"connect_{n}"] = g_connect(n)
for n in range(6):
    ICONS[f"transaction_{n}"] = g_transaction(n)

# Icons drawn at a size of their own (the rest are 64 x 64).
ICON_SIZES = {"tovalint-32": 32, "tovalint-128": 128}
for name in ICON_SIZES:
    ICONS[name] = coin(ACCENT, ACCENT_DARK)


def wordmark(x, y, size, color, anchor="middle", weight="bold", text="Tovalint"):
    return (f'<text x="{x}" y="{y}" font-family="DejaVu Sans" font-size="{size}" font-weight="{weight}" '
            f'fill="{color}" text-anchor="{anchor}">{text}</text>')


def image_about():
    return svg(f'<g transform="translate(64 24) scale(2)">{coin(ACCENT, ACCENT_DARK)}</g>'
               + wordmark(128, 206, 34, INK) + wordmark(128, 232, 13, ACCENT_DARK, weight="normal",
                                                        text="proof-of-stake wallet"),
               size=256, grid=256)


def image_splash():
    body = ('<defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{ACCENT_DARK}"/><stop offset="1" stop-color="#0b2536"/>'
            '</linearGradient></defs>'
            '<rect width="480" height="320" fill="url(#bg)"/>'
            f'<g transform="translate(176 40) scale(2)">{coin(ACCENT, ACCENT_DARK)}</g>'
            + wordmark(240, 232, 44, WHITE)
            + wordmark(240, 262, 16, "#9fd8d2", weight="normal", text="proof-of-stake wallet"))
    return svg(body, size=480, grid=480, height=320, grid_height=320)


def image_wallet():
    body = (rect(28, 70, 200, 140, 18, INK, filled=True)
            + rect(28, 58, 180, 40, 14, ACCENT_DARK, filled=True)
            + rect(150, 112, 90, 56, 12, ACCENT, filled=True)
            + circle(178, 140, 9, WHITE, filled=True)
            + f'<g transform="translate(52 20) scale(1.1)">{coin(ACCENT, ACCENT_DARK)}</g>')
    return svg(body, size=256, grid=256)


SPINNER_FRAMES = 12


def spinner_frame(i):
    """Twelve dots on a ring, the brightest one a step further round in every frame."""
    body = ""
    for k in range(SPINNER_FRAMES):
        a = 2 * math.pi * k / SPINNER_FRAMES
        x = 16 + 11 * math.sin(a)
        y = 16 - 11 * math.cos(a)
        age = (i - k) % SPINNER_FRAMES
        opacity = max(0.15, 1.0 - age * 0.12)
        body += f'<circle cx="{x:.2f}" cy="{y:.2f}" r="2.6" fill="{ACCENT}" fill-opacity="{opacity:.2f}"/>'
    return svg(body, size=32, grid=32)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "svg")
    for sub in ("icons", "images", "spinner"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    for name, body in ICONS.items():
        with open(os.path.join(out, "icons", name + ".svg"), "w") as f:
            f.write(svg(body, size=ICON_SIZES.get(name, 64)))
    for name, text in (("about", image_about()), ("splash", image_splash()), ("wallet", image_wallet())):
        with open(os.path.join(out, "images", name + ".svg"), "w") as f:
            f.write(text)
    for i in range(SPINNER_FRAMES):
        with open(os.path.join(out, "spinner", f"frame_{i:02d}.svg"), "w") as f:
            f.write(spinner_frame(i))


if __name__ == "__main__":
    main()
