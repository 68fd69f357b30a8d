// Stand-in while a target has no sources of its own.
