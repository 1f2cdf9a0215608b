// Exits with 42: tells the harness whether the Windows build can run at all.
int main() {
  return 42;
}
