#define PART "included"
