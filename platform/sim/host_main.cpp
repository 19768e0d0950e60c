// Process entry of the host build (the board core replaces this).
int main() { return 1; }
