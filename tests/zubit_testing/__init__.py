"""What the Python tests and the benches share: the harness (waits and
figures), the private sound servers and the recorder of their sinks, the
test desktops (X11, Wayland, wine) with the game on them, the screen
readers, the browsers, and the game's texts and steps as a player meets
them.

CMake puts this folder's parent on PYTHONPATH for every Python test;
discover.py lists each test file's tests for CTest.
"""
