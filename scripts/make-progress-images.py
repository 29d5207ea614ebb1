#!/usr/bin/env python3
"""Draws the background-task window's row images: the warning sign of a
row in error (16 x 16, a yellow triangle with a dark bar and dot), the drag
handle (12 x 16, three grey bars), and the pause, restart and cancel
buttons (16 x 16), each in a normal form (light grey on a transparent
ground) and a pressed form (the same sign, white, on a dark grey disc).

Same form as the other interface images (make-interface-images.py, whose
drawing helpers this script uses): 8-bit RGBA PNGs with straight alpha,
each shape sampled 4 x 4 times per pixel. Written into Talvex/Resources.
Run from anywhere; only the standard library is used:

    python3 scripts/make-progress-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ii)

GREY = ii.GREY
WHITE = (250, 250, 250)
DARK = (60, 60, 60)
YELLOW = (240, 196, 40)


def pause_sign():
    return ii.union(ii.box(4.5, 3.5, 7, 12.5), ii.box(9, 3.5, 11.5, 12.5))


def restart_sign():
    # A play triangle: the analysis goes on.
    return ii.triangle((5, 3.5), (5, 12.5), (12.5, 8))


def cancel_sign():
    return ii.union(ii.line(4.5, 4.5, 11.5, 11.5, 2), ii.line(11.5, 4.5, 4.5, 11.5, 2))


def pair(sign):
    normal = (16, [(GREY, ii.ring(8, 8, 7.5, 6.3)), (GREY, sign)])
    pressed = (16, [(DARK, ii.disc(8, 8, 7.5)), (WHITE, sign)])
    return normal, pressed


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    images = {
        "M_BackgroundTasks_Warning_Normal": ((16, 16), [
            (YELLOW, ii.triangle((8, 1), (15, 14.5), (1, 14.5))),
            (DARK, ii.union(ii.box(7.2, 5, 8.8, 10.5), ii.disc(8, 12.3, 1)))]),
        "M_General_Grabber-Horizontal": ((12, 16), [
            (GREY, ii.union(ii.box(2, 4, 10, 5.2), ii.box(2, 7.4, 10, 8.6), ii.box(2, 10.8, 10, 12)))]),
    }
    for base, sign in (("Pause", pause_sign()), ("Restart", restart_sign()), ("Cancel", cancel_sign())):
        normal, pressed = pair(sign)
        images["M_BackgroundTasks_%s_Normal" % base] = normal
        images["M_BackgroundTasks_%s_Pressed" % base] = pressed
    for name, (size, shapes) in sorted(images.items()):
        w, h = size if isinstance(size, tuple) else (size, size)
        ii.png(os.path.join(folder, name + ".png"), w, h, ii.render((w, h), shapes))


if __name__ == "__main__":
    main()
