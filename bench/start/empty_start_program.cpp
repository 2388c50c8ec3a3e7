// Does nothing: what starting a process with the program's libraries costs before any of its work.
int main() {
    return 0;
}
