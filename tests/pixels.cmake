# pixels tests
