#pragma once

// The engine's log: every line goes to the console and is appended to "WISPr_Engine.log" in
// Documents. The text is written as given (callers end their lines themselves); it is written
// only when `level` shares a bit with the mask 7. Level 7 is the engine's own lines, level 4
// the HTTP client's dumps of requests and replies.
void AddStringLog(const char* text, unsigned level);
