/* The program of the version fixture that is an executable. */
int main(void) { return 0; }
