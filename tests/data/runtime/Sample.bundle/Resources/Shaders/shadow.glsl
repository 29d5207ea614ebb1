// shadow snippet used by the resource look-up tests
void main() {}
