// Page start: the script stands at the end of the body, so every element exists.
wireShell();
initTheme();
renderAll();
startClientState();
