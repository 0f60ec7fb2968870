/* The baseline of the load benchmark: a library of one function, named as the component's. */
void Initialize(const char* xml) { (void)xml; }
